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
    engine_.RemoveStageHook(hook_);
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
    }
    return *outbox_;
}

AnalyticsUploader& AnalyticsPipeline::Uploader() {
    if (!uploader_) {
        uploader_ = std::make_unique<AnalyticsUploader>(Outbox(), *http_, [this] { return monotonic_(); });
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
    if (outbox_ && events) outbox_->SetCapacity(events);
}

void AnalyticsPipeline::SetConsent(bool allowed) {
    const bool withdrawn = consent_ && !allowed;
    consent_ = allowed;
    if (uploader_) uploader_->SetAllowed(allowed);
    if (!allowed && (withdrawn || outbox_ ||
                     files::Exists(Application::PersistentDataPath() + "/" + AnalyticsOutbox::kFileName))) {
        // Not kept without consent: what waits to be sent goes.
        std::string error;
        AnalyticsOutbox& outbox = Outbox();
        if (outbox.Count() > 0 && !outbox.Clear(error))
            Log::Warning("Analytics: the stored events could not be removed: {}", error);
    }
}

bool AnalyticsPipeline::Record(std::string_view service, std::string_view name,
                               nlohmann::ordered_json params) {
    if (!consent_) return false;
    AnalyticsOutbox& outbox = Outbox();
    nlohmann::ordered_json event;
    event["service"] = service;
    event["name"] = name;
    event["params"] = std::move(params);
    event["time"] = static_cast<int64_t>(wall_() * 1000);
    event["frame"] = Time::FrameCount();
    event["session"] = outbox.Session();
    event["appVersion"] = Application::Version();
    if (!variant_.empty()) event["variant"] = variant_;
    std::string error;
    if (outbox.Record(event, error)) return true;
    if (!failureLogged_) {
        failureLogged_ = true;
        Log::Warning("Analytics: an event could not be stored: {} (later failures are not logged)", error);
    }
    return false;
}

void AnalyticsPipeline::Pump() {
    http_->Poll();
    if (consent_ && !uploads_.endpoint.empty()) Uploader().Tick();
}

}  // namespace kl
