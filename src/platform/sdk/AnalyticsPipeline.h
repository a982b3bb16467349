#pragma once
/// The engine's analytics pipeline: the durable outbox, its uploader and the remote configuration
/// source, over one HTTP client. Every event is stored with its service, name, parameters, wall
/// time, frame, session, app version and A/B variant. `Record` only copies the event into a ring
/// set aside up front (no allocation); a writer thread builds the stored JSON and commits it to the
/// outbox, so the frame never waits on the disk. At the end of each frame the HTTP answers are
/// handed over and the uploader starts the next batch when one is due; nothing waits on the network.
///
/// Consent is the caller's to give: until `SetConsent(true)` nothing is recorded or sent, and
/// withdrawing it removes the stored events, queued ones included. Closing the pipeline stores
/// everything still queued.
///
///   AnalyticsPipeline::Current().Record("game-analytics", "progression", {{"status", "Start"}});

#include <atomic>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/core/Engine.h"
#include "platform/sdk/AnalyticsEvent.h"
#include "platform/sdk/AnalyticsEventQueue.h"
#include "platform/sdk/AnalyticsUploader.h"

namespace kl {

class AnalyticsOutbox;
class HttpClient;
class RemoteConfigSource;

class AnalyticsPipeline final : public EngineSystem {
public:
    using Clock = std::function<double()>;
    static constexpr const char* kRemoteConfigCacheName = "remote-config.json";
    /// How long `Record` waits for the writer to free a record of a full ring: as long as a slow
    /// commit takes, so a burst loses nothing, and short enough that a stuck disk cannot hang the game.
    static constexpr std::chrono::milliseconds kFullWait{1000};

    explicit AnalyticsPipeline(Engine& engine);
    ~AnalyticsPipeline() override;
    static AnalyticsPipeline& Current() { return Engine::Current().GetSystem<AnalyticsPipeline>(); }

    /// Queues one event for the outbox; false when consent is not given or the ring stayed full
    /// past `kFullWait` (the event is counted with the outbox's dropped events and the first such
    /// loss is logged). A failure to store it is logged once, at a frame's end.
    bool Record(std::string_view service, std::string_view name, EventParams params);
    bool Record(std::string_view service, std::string_view name,
                std::initializer_list<EventParam> params = {}) {
        return Record(service, name, EventParams(params.begin(), params.size()));
    }
    /// Waits until every queued event is in the outbox.
    void Flush();
    void SetConsent(bool allowed);
    bool Consent() const { return consent_; }
    /// The A/B variant every later event carries (empty: none).
    void SetVariant(std::string variant) { variant_ = std::move(variant); }

    void ConfigureUploads(UploaderConfig config);
    /// The outbox's bound (events; the oldest go past it).
    void SetCapacity(size_t events);
    /// Clocks for tests: monotonic seconds for the back-off, wall seconds for times and the cache.
    /// Set before first use of the outbox or the remote configuration.
    void SetClocks(Clock monotonic, Clock wall);

    /// Opened on first use in the data directory (in memory, with a warning, if that fails). The
    /// queued events are stored first; use it on the main thread between records.
    AnalyticsOutbox& Outbox();
    AnalyticsUploader& Uploader();
    RemoteConfigSource& RemoteConfig();
    HttpClient& Http() { return *http_; }

    /// The end-of-frame work: answers in, next batch out.
    void Pump();

private:
    AnalyticsOutbox& OpenOutbox();
    void Write();
    void ReportWriterTrouble();

    Engine& engine_;
    StageHookId hook_ = 0;
    Clock monotonic_, wall_;
    bool consent_ = false;
    bool failureLogged_ = false;
    std::string variant_;
    UploaderConfig uploads_;
    size_t capacity_ = 0;  // 0: the outbox's default
    // The client goes first on the way out, so no answer reaches a destroyed uploader.
    std::unique_ptr<AnalyticsOutbox> outbox_;
    std::unique_ptr<AnalyticsUploader> uploader_;
    std::unique_ptr<RemoteConfigSource> remoteConfig_;
    std::unique_ptr<HttpClient> http_;
    // The writer stores what `Record` queues; the outbox is the writer's while it commits.
    AnalyticsEventQueue queue_;
    std::mutex outboxMutex_;
    std::thread writer_;
    std::atomic<bool> writerTrouble_ = false;
    std::string writerError_;  // under outboxMutex_
    bool lossLogged_ = false;
};

}  // namespace kl
