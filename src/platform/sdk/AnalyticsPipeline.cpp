/*
 * Carries recorded events from the game thread to the outbox and on to the collector. Record
 * stamps an event and pushes it into the ring; the thread running Write pops events, builds their
 * JSON and commits them; Pump, hooked to the end of the frame, polls HTTP and ticks the uploader.
 * The outbox, uploader and remote configuration are created on first use, from settings kept until
 * then. outboxMutex_ covers the writer's commits and Pump's uploading, while Outbox() instead
 * empties the queue first so that the writer is idle.
 */
#include "platform/sdk/AnalyticsPipeline.h"

#include <chrono>
#include <thread>

#include "platform/core/Application.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/io/Files.h"
#include "platform/net/HttpClient.h"
#include "platform/sdk/AnalyticsOutbox.h"
#include "platform/sdk/RemoteConfigSource.h"

namespace kl {

namespace {
double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}
}  // namespace

AnalyticsPipeline::AnalyticsPipeline(Engine& engine)
    : engine_(engine),
      monotonic_(&SteadySeconds),
      wall_(&WallSeconds),
      http_(std::make_unique<HttpClient>()) {
    hook_ = engine_.AddStageHook(FrameStage::EndOfFrame, [this] { Pump(); });
}

AnalyticsPipeline::~AnalyticsPipeline() {
    // The hook goes first, since its lambda calls Pump on this object.
    engine_.RemoveStageHook(hook_);
    // What is still queued is stored before the outbox closes.
    queue_.Close();
    // There is a thread to join only if the outbox was opened. Once it has ended, the polling
    // below can touch the outbox without the lock.
    if (writer_.joinable()) writer_.join();
    ReportWriterTrouble();
    // A batch in flight as the game closes gets a moment to be answered, so one the collector took
    // is not sent again next launch; a slower one is cut off and goes again then.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (http_->Pending() > 0 && std::chrono::steady_clock::now() < deadline)
        if (http_->Poll() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    http_.reset();
}

void AnalyticsPipeline::SetClocks(Clock monotonic, Clock wall) {
    monotonic_ = std::move(monotonic);
    wall_ = std::move(wall);
}

AnalyticsOutbox& AnalyticsPipeline::Outbox() {
    AnalyticsOutbox& outbox = OpenOutbox();
    Flush();
    ReportWriterTrouble();
    return outbox;
}

void AnalyticsPipeline::Flush() {
    // Without a writer nobody would empty the queue, so there is nothing to wait for.
    if (writer_.joinable()) queue_.WaitUntilEmpty();
}

// Takes no lock, because Pump reaches it through Uploader() while already holding outboxMutex_,
// which is not recursive.
AnalyticsOutbox& AnalyticsPipeline::OpenOutbox() {
    if (!outbox_) {
        std::string error, notice;
        if (Application::EnsureDataDirectory(error)) {
            outbox_ = AnalyticsOutbox::Open(
                Application::PersistentDataPath() + "/" + AnalyticsOutbox::kFileName, notice);
        } else {
            notice = "the data directory cannot be used (" + error +
                     "); events are kept in memory for this session";
            outbox_ = AnalyticsOutbox::OpenInMemory();
        }
        if (!notice.empty()) Log::Warning("Analytics: {}", notice);
        if (capacity_) outbox_->SetCapacity(capacity_);
        // Started last: the thread uses outbox_ at once, so the pointer and its capacity must be
        // set before.
        writer_ = std::thread([this] { Write(); });
    }
    return *outbox_;
}

void AnalyticsPipeline::Write() {
    const int64_t session = outbox_->Session();
    while (const QueuedEvent* queued = queue_.Next()) {
        // The JSON is built before the lock is taken, so Pump is kept out only for the disk work.
        const nlohmann::ordered_json event = queued->ToJson(session, Application::Version());
        {
            std::lock_guard lock(outboxMutex_);
            std::string error;
            const int64_t lost = queue_.TakeGivenUp();
            // Losses from a full ring are added to the stored count here, on the writer. With none
            // lost, the extra transaction is skipped; if counting fails, the event is still
            // recorded.
            const bool counted = lost == 0 || outbox_->AddDropped(lost, error);
            if (!outbox_->Record(event, error) || !counted) {
                // The first error is kept, as that is the one reported.
                if (writerError_.empty()) writerError_ = error;
                writerTrouble_.store(true, std::memory_order_release);
            }
        }
        // Popped only after the store was tried, so an emptied queue means no event is still on
        // its way to the outbox.
        queue_.Pop();
    }
}

void AnalyticsPipeline::ReportWriterTrouble() {
    // The atomic flag is tested before locking, so a frame without trouble never waits for the
    // writer here.
    if (failureLogged_ || !writerTrouble_.load(std::memory_order_acquire)) return;
    failureLogged_ = true;
    std::lock_guard lock(outboxMutex_);
    Log::Warning("Analytics: an event could not be stored: {} (later failures are not logged)", writerError_);
}

AnalyticsUploader& AnalyticsPipeline::Uploader() {
    if (!uploader_) {
        uploader_ =
            std::make_unique<AnalyticsUploader>(OpenOutbox(), *http_, [this] { return monotonic_(); });
        // Settings may have arrived before the uploader existed, so the kept ones are applied now.
        uploader_->Configure(uploads_);
        uploader_->SetAllowed(consent_);
    }
    return *uploader_;
}

RemoteConfigSource& AnalyticsPipeline::RemoteConfig() {
    if (!remoteConfig_) {
        std::string ignored;
        Application::EnsureDataDirectory(ignored);  // a cache that cannot be saved says so itself
        remoteConfig_ = std::make_unique<RemoteConfigSource>(
            *http_, Application::PersistentDataPath() + "/" + kRemoteConfigCacheName,
            [this] { return wall_(); });
    }
    return *remoteConfig_;
}

void AnalyticsPipeline::ConfigureUploads(UploaderConfig config) {
    uploads_ = std::move(config);
    if (uploader_) uploader_->Configure(uploads_);
}

void AnalyticsPipeline::SetCapacity(size_t events) {
    capacity_ = events;
    std::lock_guard lock(outboxMutex_);
    // The writer may be inside Record on the outbox, hence the lock. Zero leaves an open outbox's
    // bound as it is.
    if (outbox_ && events) outbox_->SetCapacity(events);
}

void AnalyticsPipeline::SetConsent(bool allowed) {
    const bool withdrawn = consent_ && !allowed;
    consent_ = allowed;
    if (uploader_) uploader_->SetAllowed(allowed);
    // A file left by an earlier launch is cleared too, even if consent was never given in this
    // one; with no file and no outbox, none is created.
    if (!allowed && (withdrawn || outbox_ ||
                     files::Exists(Application::PersistentDataPath() + "/" + AnalyticsOutbox::kFileName))) {
        // Not kept without consent: what waits to be sent goes.
        std::string error;
        // Outbox() flushes first, so events still queued are in the table when Clear runs and
        // cannot turn up after it.
        AnalyticsOutbox& outbox = Outbox();
        if (outbox.Count() > 0 && !outbox.Clear(error))
            Log::Warning("Analytics: the stored events could not be removed: {}", error);
    }
}

bool AnalyticsPipeline::Record(std::string_view service, std::string_view name, EventParams params) {
    if (!consent_) return false;
    // Opening also starts the writer, which must be running to free records if Push finds the ring
    // full.
    OpenOutbox();
    // Time, frame and variant are taken now rather than when the writer gets to the event; 12.5
    // wall seconds are stored as 12500 ms.
    if (queue_.Push(service, name, params, static_cast<int64_t>(wall_() * 1000), Time::FrameCount(), variant_,
                    kFullWait))
        return true;
    if (!lossLogged_) {
        lossLogged_ = true;
        Log::Warning(
            "Analytics: events are recorded faster than they can be stored; one was dropped and counted "
            "(later drops are not logged)");
    }
    return false;
}

void AnalyticsPipeline::Pump() {
    ReportWriterTrouble();
    // The uploader's answer and its next batch touch the outbox: while the writer commits they wait a
    // frame rather than the frame waiting on the disk.
    const bool uploading = consent_ && !uploads_.endpoint.empty();
    std::unique_lock lock(outboxMutex_, std::defer_lock);
    // After consent is withdrawn a batch can still be in flight, and its answer removes events, so
    // that case needs the lock as well. Otherwise polling goes on without it.
    if ((uploading || (uploader_ && uploader_->InFlight())) && !lock.try_lock()) return;
    http_->Poll();
    if (uploading) Uploader().Tick();
}

}  // namespace kl
