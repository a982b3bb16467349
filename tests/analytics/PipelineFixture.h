#pragma once
// The pipeline's parts outside the engine: an outbox file in a scratch directory, an HTTP client, an
// uploader on a fake clock, and a bounded wait for answers from the tests' collector.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "Collector.h"
#include "platform/net/HttpClient.h"
#include "platform/sdk/AnalyticsOutbox.h"
#include "platform/sdk/AnalyticsUploader.h"
#include "support/ScratchDir.h"

namespace kl::test {

/// Polls `client` until `done` holds; false after `seconds` of real time (the network's own pace).
inline bool PollUntil(HttpClient& client, const std::function<bool()>& done, double seconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        client.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

struct UploadRig {
    explicit UploadRig(const std::string& endpoint, size_t batchSize = 50, double timeout = 5) {
        std::string notice;
        outbox = AnalyticsOutbox::Open(dir / AnalyticsOutbox::kFileName, notice);
        EXPECT_EQ(notice, "");
        uploader = std::make_unique<AnalyticsUploader>(*outbox, http, [this] { return now; });
        uploader->Configure({.endpoint = endpoint, .batchSize = batchSize, .timeoutSeconds = timeout});
        uploader->SetAllowed(true);
    }
    void RecordEvents(int count, const std::string& name = "e") {
        for (int i = 0; i < count; ++i) {
            std::string error;
            ASSERT_TRUE(outbox->Record({{"name", name + std::to_string(i)}}, error)) << error;
        }
    }
    /// One upload round: the next batch goes out (if due) and its answer comes back.
    void Round() {
        uploader->Tick();
        ASSERT_TRUE(PollUntil(http, [&] { return !uploader->InFlight(); }));
    }

    kl::test::ScratchDir dir;
    double now = 100;
    std::unique_ptr<AnalyticsOutbox> outbox;
    HttpClient http;
    std::unique_ptr<AnalyticsUploader> uploader;
};

/// The event ids of the batches the collector took (answered 2xx), in order.
inline std::vector<std::string> AcceptedIds(const Collector& c) {
    std::vector<std::string> ids;
    for (const auto& r : c.Requests()) {
        if (r.answeredWith < 200 || r.answeredWith >= 300) continue;
        const auto body = nlohmann::json::parse(r.body);
        for (const auto& e : body["events"]) ids.push_back(e["eventId"]);
    }
    return ids;
}

}  // namespace kl::test
