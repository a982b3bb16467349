#pragma once
/// Sends the outbox to a collector in batches: the oldest events as one JSON document per POST,
/// removed from the outbox only after a 2xx answer. A failed batch (no answer, an error status)
/// stays and is tried again after an exponential back-off (base, 2×base, 4×base … up to the
/// maximum); a success sends the next batch at once. One batch is in flight at a time, so nothing
/// is sent twice within a session; a batch sent again after a kill carries the same event ids and
/// batch id, by which the collector recognises it. No endpoint (the default): events stay local.
///
/// Main thread: `Tick` once per frame starts a batch when one is due; the answer arrives through the
/// HTTP client's `Poll`. The clock is injected (seconds, monotonic), so tests need no sleeps.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kl {

class AnalyticsOutbox;
class HttpClient;
struct HttpResponse;

struct UploaderConfig {
    /// The collector's address (http or https); empty keeps events local.
    std::string endpoint;
    /// Extra request headers (an authorisation token, say); never logged.
    std::vector<std::pair<std::string, std::string>> headers;
    size_t batchSize = 50;
    double retryBaseSeconds = 2;
    double retryMaxSeconds = 300;
    double timeoutSeconds = 10;
};

class AnalyticsUploader {
public:
    using Clock = std::function<double()>;

    AnalyticsUploader(AnalyticsOutbox& outbox, HttpClient& http, Clock clock);

    /// Takes a new configuration; an endpoint that is not http(s) is refused (logged) and events
    /// stay local.
    void Configure(UploaderConfig config);
    /// Without consent nothing is sent (a batch in flight still completes or fails).
    void SetAllowed(bool allowed) { allowed_ = allowed; }
    /// Starts the next batch when one is due.
    void Tick();

    bool Enabled() const { return !config_.endpoint.empty(); }
    bool InFlight() const { return inFlight_; }
    /// Failed batches in a row since the last success.
    int Failures() const { return failures_; }
    /// When the next batch may start (clock seconds).
    double NextAttemptAt() const { return nextAttemptAt_; }
    /// The wait after `failures` failures in a row.
    double RetryDelay(int failures) const;
    size_t Delivered() const { return delivered_; }
    size_t BatchesSent() const { return batchesSent_; }
    const std::string& LastError() const { return lastError_; }

private:
    void OnAnswer(const std::vector<int64_t>& sequences, const HttpResponse& response);

    AnalyticsOutbox& outbox_;
    HttpClient& http_;
    Clock clock_;
    UploaderConfig config_;
    bool allowed_ = false;
    bool inFlight_ = false;
    int failures_ = 0;
    double nextAttemptAt_ = 0;
    size_t delivered_ = 0;
    size_t batchesSent_ = 0;
    std::string lastError_;
    std::string host_;
};

}  // namespace kl
