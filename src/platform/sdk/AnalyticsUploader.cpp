/*
 * Moves stored events to the collector one batch at a time. Tick builds a POST from the oldest
 * events and hands it to the HTTP client with a callback; OnAnswer then either removes those
 * events or sets the time of the next attempt. inFlight_, set by the one and cleared by the other,
 * keeps a second batch from starting in between.
 */
#include "platform/sdk/AnalyticsUploader.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Log.h"
#include "platform/net/HttpClient.h"
#include "platform/sdk/AnalyticsOutbox.h"

namespace kl {

AnalyticsUploader::AnalyticsUploader(AnalyticsOutbox& outbox, HttpClient& http, Clock clock)
    : outbox_(outbox), http_(http), clock_(std::move(clock)) {}

void AnalyticsUploader::Configure(UploaderConfig config) {
    if (!config.endpoint.empty() && !IsHttpUrl(config.endpoint)) {
        // The address itself may carry a token: only its kind is named.
        Log::Warning(
            "Analytics: the collector endpoint is not an http(s) address; events stay on this device");
        config.endpoint.clear();
    }
    // A batch size of zero would fetch nothing and never send.
    config.batchSize = std::max<size_t>(1, config.batchSize);
    config_ = std::move(config);
    // Kept for error texts, which name the host instead of the full address. A running back-off is
    // not reset by a new configuration.
    host_ = HttpHost(config_.endpoint);
}

double AnalyticsUploader::RetryDelay(int failures) const {
    if (failures <= 0) return 0;
    // With the defaults (base 2, maximum 300) failures 1, 2 and 8 wait 2, 4 and 256 s; the ninth
    // would give 512 and is cut to 300. The exponent stops at 30 to keep the power bounded.
    const double delay = config_.retryBaseSeconds * std::pow(2.0, std::min(failures - 1, 30));
    return std::min(delay, config_.retryMaxSeconds);
}

void AnalyticsUploader::Tick() {
    if (!Enabled() || !allowed_ || inFlight_ || outbox_.Count() == 0 || clock_() < nextAttemptAt_) return;
    std::vector<OutboxEvent> batch = outbox_.Oldest(config_.batchSize);
    if (batch.empty()) return;
    std::vector<int64_t> sequences;
    nlohmann::ordered_json events = nlohmann::ordered_json::array();
    for (OutboxEvent& e : batch) {
        sequences.push_back(e.sequence);
        events.push_back(std::move(e.event));
    }
    // Built from the first and last sequence, so sending the same events again gives the same id:
    // install "abc" with events 5 to 54 gives "abc-5-54".
    const std::string batchId = outbox_.InstallId() + "-" + std::to_string(sequences.front()) + "-" +
                                std::to_string(sequences.back());
    nlohmann::ordered_json body;
    body["batchId"] = batchId;
    body["installId"] = outbox_.InstallId();
    body["dropped"] = outbox_.Dropped();
    body["events"] = std::move(events);

    HttpRequest request;
    request.method = "POST";
    request.url = config_.endpoint;
    request.headers = config_.headers;
    request.headers.emplace_back("Content-Type", "application/json");
    request.headers.emplace_back("Idempotency-Key", batchId);
    // The default handler throws on invalid UTF-8; replacing the bad bytes keeps one odd string
    // from blocking its batch.
    request.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    request.timeoutSeconds = config_.timeoutSeconds;
    inFlight_ = true;
    ++batchesSent_;
    http_.Send(std::move(request),
               [this, sequences = std::move(sequences)](const HttpResponse& r) { OnAnswer(sequences, r); });
}

void AnalyticsUploader::OnAnswer(const std::vector<int64_t>& sequences, const HttpResponse& response) {
    inFlight_ = false;
    if (response.Ok()) {
        std::string error;
        if (!outbox_.Remove(sequences, error)) {
            // Delivered but still stored: it goes again and the collector knows it by its ids.
            Log::Warning("Analytics: a delivered batch could not be removed from the outbox: {}", error);
        }
        delivered_ += sequences.size();
        failures_ = 0;
        // Zero lets the next Tick send without waiting.
        nextAttemptAt_ = 0;
        lastError_.clear();
        return;
    }
    ++failures_;
    const double delay = RetryDelay(failures_);
    nextAttemptAt_ = clock_() + delay;
    // A zero status means there is no answer to quote, so the client's own error is used.
    lastError_ = response.status
                     ? "the collector at " + host_ + " answered " + std::to_string(response.status)
                     : response.error;
    // One line per failure streak's start and then every tenth, so an offline player's log stays short.
    if (failures_ == 1 || failures_ % 10 == 0)
        Log::Info("Analytics: {} events not sent ({}); trying again in {:.0f} s (failure {} in a row)",
                  sequences.size(), lastError_, delay, failures_);
}

}  // namespace kl
