// The uploader against the tests' collector: batches in order, removal only after 2xx, back-off on
// every kind of failure, and no event lost or left unrecognisable when a batch must go again.

#include <gtest/gtest.h>

#include <set>

#include "PipelineFixture.h"
#include "platform/core/Application.h"
#include "platform/core/Engine.h"
#include "platform/sdk/AnalyticsPipeline.h"

namespace kl {
namespace {

using test::AcceptedIds;
using test::Collector;
using test::Reply;
using test::UploadRig;

TEST(AnalyticsUploader, DrainsTheOutboxInOrderedBatches) {
    Collector collector;
    UploadRig rig(collector.Url(), 50);
    rig.RecordEvents(120);
    // 120 events at 50 a batch go out as 50, 50 and 20, one batch a round.
    for (int i = 0; i < 3; ++i) rig.Round();
    EXPECT_EQ(rig.outbox->Count(), 0u);
    const auto requests = collector.Requests();
    ASSERT_EQ(requests.size(), 3u);
    std::vector<std::string> names;
    for (const auto& r : requests) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.Header("content-type"), "application/json");
        const auto body = nlohmann::json::parse(r.body);
        // The header repeats the batch id from the body, so a collector can recognise a repeated
        // batch without parsing it.
        EXPECT_EQ(r.Header("idempotency-key"), body["batchId"]);
        for (const auto& e : body["events"]) names.push_back(e["name"]);
    }
    ASSERT_EQ(names.size(), 120u);
    for (int i = 0; i < 120; ++i) EXPECT_EQ(names[size_t(i)], "e" + std::to_string(i));
    const auto ids = AcceptedIds(collector);
    // A set drops repeats, so 120 distinct ids mean that no two accepted events share one.
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 120u);
    rig.Round();  // nothing left: no request
    EXPECT_EQ(collector.RequestCount(), 3u);
}

TEST(AnalyticsUploader, FailuresKeepTheBatchAndBackOffExponentially) {
    // 500, a dropped connection, an answer after the client gave up, then success.
    Collector collector({Reply{.status = 500}, Reply{.drop = true}, Reply{.delaySeconds = 1.5}, Reply{}});
    // The 0.3 s timeout is shorter than the 1.5 s delay of the third reply, so that try fails for
    // the client although the collector has received it.
    UploadRig rig(collector.Url(), 50, /*timeout=*/0.3);
    rig.RecordEvents(10);
    const double delays[] = {2, 4, 8};
    for (int failure = 1; failure <= 3; ++failure) {
        SCOPED_TRACE(failure);
        rig.Round();
        EXPECT_EQ(rig.uploader->Failures(), failure);
        EXPECT_EQ(rig.outbox->Count(), 10u);
        // The wait runs from the moment of failure on the rig's own clock, which the test moves by
        // hand: 2, then 4, then 8 seconds.
        EXPECT_DOUBLE_EQ(rig.uploader->NextAttemptAt(), rig.now + delays[failure - 1]);
        // Not due yet: nothing goes out.
        rig.now += delays[failure - 1] - 0.01;
        rig.uploader->Tick();
        EXPECT_FALSE(rig.uploader->InFlight());
        // Failed tries count as sent batches too, so the number equals the failures so far and
        // shows that the early tick started nothing.
        EXPECT_EQ(rig.uploader->BatchesSent(), size_t(failure));
        rig.now += 0.01;
    }
    EXPECT_FALSE(rig.uploader->LastError().empty());
    rig.Round();
    EXPECT_EQ(rig.outbox->Count(), 0u);
    EXPECT_EQ(rig.uploader->Failures(), 0);
    // Every try carried the same batch: a collector that took the late one knows the next by its ids.
    const auto requests = collector.Requests();
    ASSERT_EQ(requests.size(), 4u);
    for (const auto& r : requests) EXPECT_EQ(r.body, requests.back().body);
}

TEST(AnalyticsUploader, RetryDelaysDoubleUpToTheMaximum) {
    UploadRig rig("http://127.0.0.1:9/");
    rig.uploader->Configure(
        {.endpoint = "http://127.0.0.1:9/", .retryBaseSeconds = 2, .retryMaxSeconds = 60});
    // The delay is the base times 2 to the power of failures minus one, capped: five failures give
    // 2 * 16 = 32, six would give 64 and are held at 60. Forty must still give 60, so the doubling
    // may not overflow before the cap applies. No failures means no wait.
    const std::pair<int, double> rows[] = {{0, 0}, {1, 2}, {2, 4}, {3, 8}, {5, 32}, {6, 60}, {40, 60}};
    for (auto [failures, delay] : rows)
        EXPECT_DOUBLE_EQ(rig.uploader->RetryDelay(failures), delay) << failures;
}

TEST(AnalyticsUploader, OnlyHttpEndpointsAreUsedAndNoneKeepsEventsLocal) {
    // The last address has an accepted scheme but an empty host, so it is refused like the rest.
    for (const char* endpoint :
         {"", "file://localhost/events", "ftp://127.0.0.1/", "gopher://h/", "http:///nohost"}) {
        SCOPED_TRACE(endpoint);
        UploadRig rig(endpoint);
        rig.RecordEvents(3);
        rig.uploader->Tick();
        EXPECT_FALSE(rig.uploader->Enabled());
        EXPECT_FALSE(rig.uploader->InFlight());
        EXPECT_EQ(rig.outbox->Count(), 3u);
    }
}

TEST(AnalyticsUploader, NothingIsSentWithoutConsent) {
    Collector collector;
    UploadRig rig(collector.Url());
    rig.RecordEvents(3);
    // Events are already waiting when permission goes, so the idle tick comes from the missing
    // consent and not from an empty outbox.
    rig.uploader->SetAllowed(false);
    rig.uploader->Tick();
    EXPECT_FALSE(rig.uploader->InFlight());
    EXPECT_EQ(collector.RequestCount(), 0u);
}

TEST(AnalyticsPipeline, TheFrameNeverWaitsOnASlowCollector) {
    Collector collector({Reply{.delaySeconds = 5}});
    kl::test::ScratchDir dir;
    Application::SetPersistentDataPath(dir.Path());
    Engine engine;
    AnalyticsPipeline& pipeline = engine.GetSystem<AnalyticsPipeline>();
    pipeline.ConfigureUploads({.endpoint = collector.Url()});
    pipeline.SetConsent(true);
    ASSERT_TRUE(pipeline.Record("game-analytics", "design", {{"eventId", "a"}}));
    pipeline.Flush();  // stored by the writer thread
    engine.Frame();    // the batch goes out at the frame's end
    ASSERT_TRUE(collector.WaitForRequests(1));
    // The answer is five seconds away; frames run on meanwhile and events keep being recorded.
    for (int i = 0; i < 30; ++i) {
        engine.Frame();
        ASSERT_TRUE(pipeline.Record("game-analytics", "design", {{"eventId", "b"}}));
    }
    EXPECT_EQ(engine.TimeData().frameCount, 31);
    EXPECT_TRUE(pipeline.Uploader().InFlight());
    // One event before the loop and 30 inside it. The one in flight still counts, since it leaves
    // the outbox after a 2xx answer, and no second request starts while the first is open.
    EXPECT_EQ(pipeline.Outbox().Count(), 31u);
    EXPECT_EQ(collector.RequestCount(), 1u);
}

TEST(HttpClient, AddressesOtherThanHttpAreRefused) {
    const std::pair<const char*, bool> rows[] = {
        {"http://127.0.0.1/a", true}, {"HTTPS://example.org", true},
        {"https://", false},          {"file://localhost/passwd", false},
        {"ftp://example.org", false}, {"javascript:alert(1)", false},
        {"http:/x", false},           {"", false},
        {"https:///path", false}};
    for (auto [url, ok] : rows) EXPECT_EQ(IsHttpUrl(url), ok) << url;
    // User name, port, path and query are all dropped, so the token does not come along with the
    // host.
    EXPECT_EQ(HttpHost("https://user@collector.example:8443/p?token=secret"), "collector.example");

    HttpClient client;
    HttpResponse answer;
    bool done = false;
    // A refused address still reaches the callback, with status 0 and an error text, so a caller
    // waiting for its answer is not left hanging.
    client.Send({.url = "file://localhost/passwd"}, [&](const HttpResponse& r) {
        answer = r;
        done = true;
    });
    ASSERT_TRUE(test::PollUntil(client, [&] { return done; }));
    EXPECT_EQ(answer.status, 0);
    EXPECT_NE(answer.error, "");
}

}  // namespace
}  // namespace kl
