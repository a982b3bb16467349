#pragma once
/// The engine's analytics pipeline: the durable outbox, its uploader and the remote configuration
/// source, over one HTTP client. Every event is stored with its service, name, parameters, wall
/// time, frame, session, app version and A/B variant. At the end of each frame the HTTP answers are
/// handed over and the uploader starts the next batch when one is due; nothing waits on the network
/// or blocks the frame.
///
/// Consent is the caller's to give: until `SetConsent(true)` nothing is recorded or sent, and
/// withdrawing it removes the stored events.
///
///   AnalyticsPipeline::Current().Record("game-analytics", "progression", {{"status", "Start"}});

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Engine.h"
#include "platform/sdk/AnalyticsUploader.h"

namespace kl {

class AnalyticsOutbox;
class HttpClient;
class RemoteConfigSource;

class AnalyticsPipeline final : public EngineSystem {
public:
    using Clock = std::function<double()>;
    static constexpr const char* kRemoteConfigCacheName = "remote-config.json";

    explicit AnalyticsPipeline(Engine& engine);
    ~AnalyticsPipeline() override;
    static AnalyticsPipeline& Current() { return Engine::Current().GetSystem<AnalyticsPipeline>(); }

    /// Stores one event; false when consent is not given or it could not be stored (the first
    /// such failure is logged).
    bool Record(std::string_view service, std::string_view name,
                nlohmann::ordered_json params = nlohmann::ordered_json::object());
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

    /// Opened on first use in the data directory (in memory, with a warning, if that fails).
    AnalyticsOutbox& Outbox();
    AnalyticsUploader& Uploader();
    RemoteConfigSource& RemoteConfig();
    HttpClient& Http() { return *http_; }

    /// The end-of-frame work: answers in, next batch out.
    void Pump();

private:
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
};

}  // namespace kl
