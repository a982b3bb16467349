// Remote configuration against the tests' server: success, the two-hour cache and 304, and every
// way a fetch can go wrong leaving the values in force.

#include <gtest/gtest.h>

#include "PipelineFixture.h"
#include "platform/core/Log.h"
#include "platform/sdk/RemoteConfigSource.h"

namespace kl {
namespace {

using test::Collector;
using test::Reply;

constexpr double kTwoHours = 7200;

// A source on a clock the test moves by hand, while the network runs in real time. The clock and
// client are declared before the source, whose constructor is given both.
struct ConfigRig {
    explicit ConfigRig(const std::string& url, const std::string& cache, double timeout = 5)
        : source(http, cache, [this] { return now; }) {
        source.SetEndpoint(url, {}, timeout);
    }
    // Makes the asynchronous fetch a blocking one by polling until the callback has stored a
    // status. An answer given during the call itself ends the wait at once, because PollUntil
    // checks before it polls. Without any answer the expectation fails and Pending is returned.
    FetchStatus Fetch() {
        std::optional<FetchStatus> result;
        source.Fetch(kTwoHours, [&](FetchStatus s) { result = s; });
        EXPECT_TRUE(test::PollUntil(http, [&] { return result.has_value(); }));
        // Activated whatever the status, so the failure tests also show that activating after a
        // failed fetch leaves the old values alone.
        source.Activate();
        return result.value_or(FetchStatus::Pending);
    }
    double now = 1'000'000;
    HttpClient http;
    RemoteConfigSource source;
};

TEST(RemoteConfig, AFetchedObjectIsActivatedAndCachedForTwoHours) {
    kl::test::ScratchDir dir;
    Collector server({Reply{.body = R"({"interstitial_ad_interval": 40, "meta": true, "title": "Kart"})",
                            .headers = {{"ETag", "\"v1\""}}},
                      Reply{.status = 304, .body = ""}});
    const std::string cache = dir / "remote-config.json";
    {
        ConfigRig rig(server.Url("/config"), cache);
        EXPECT_EQ(rig.Fetch(), FetchStatus::Success);
        EXPECT_EQ(*rig.source.Find("interstitial_ad_interval"), 40);
        EXPECT_EQ(*rig.source.Find("meta"), true);
        EXPECT_EQ(*rig.source.Find("title"), "Kart");
        EXPECT_EQ(rig.source.Find("missing"), nullptr);
    }
    // The next launch, an hour later: answered from the cache, no request.
    ConfigRig later(server.Url("/config"), cache);
    // The first launch fetched at 1,000,000; the clock now reads 1,003,600, so the cached values
    // are 3,600 s old, under the limit of 7,200.
    later.now += 3600;
    EXPECT_EQ(later.Fetch(), FetchStatus::Success);
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(*later.source.Find("interstitial_ad_interval"), 40);
    // Past two hours it asks again with its validator; 304 keeps the values and renews the time.
    later.now += kTwoHours;
    // At 1,010,800 the stored fetch is 10,800 s old, so a request goes out and takes the 304.
    EXPECT_EQ(later.Fetch(), FetchStatus::Success);
    ASSERT_EQ(server.RequestCount(), 2u);
    EXPECT_EQ(server.Requests()[1].Header("if-none-match"), "\"v1\"");
    EXPECT_EQ(*later.source.Find("interstitial_ad_interval"), 40);
    EXPECT_DOUBLE_EQ(later.source.FetchTime(), later.now);
}

TEST(RemoteConfig, AFailedFetchKeepsTheValuesInForceAndSaysWhy) {
    struct Row {
        const char* what;
        Reply reply;
        FetchStatus status;
        const char* logged;
    };
    const Row rows[] = {
        {"not JSON", Reply{.body = "{interstitial"}, FetchStatus::Failure, "not valid JSON"},
        {"not an object", Reply{.body = "[40]"}, FetchStatus::Failure, "not a JSON object"},
        {"a nested value", Reply{.body = R"({"a": {"b": 1}})"}, FetchStatus::Failure, "\"a\""},
        {"server error", Reply{.status = 500}, FetchStatus::Failure, "answered 500"},
        {"throttled", Reply{.status = 429}, FetchStatus::Throttled, "429"},
        {"dropped", Reply{.drop = true}, FetchStatus::Failure, "no answer"},
        {"too slow", Reply{.delaySeconds = 2}, FetchStatus::Failure, "no answer in time"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        kl::test::ScratchDir dir;
        // The first reply puts a good value in force; the second is the failure under test.
        Collector server({Reply{.body = R"({"interstitial_ad_interval": 40})"}, row.reply});
        // A timeout of 0.3 s is well short of the 2 s delay in the "too slow" row.
        ConfigRig rig(server.Url("/config"), dir / "remote-config.json", /*timeout=*/0.3);
        ASSERT_EQ(rig.Fetch(), FetchStatus::Success);
        // One second past the cache's lifetime; within it the second fetch would be answered from
        // the cache and never meet the failing reply.
        rig.now += kTwoHours + 1;
        // Starts after the first fetch, so it captures only what the failing one logs.
        LogCapture log;
        EXPECT_EQ(rig.Fetch(), row.status);
        EXPECT_TRUE(log.Contains(row.logged));
        EXPECT_FALSE(log.Contains(server.Url("/config")));  // the host at most, never the address
        EXPECT_EQ(*rig.source.Find("interstitial_ad_interval"), 40);
    }
}

TEST(RemoteConfig, WithoutAnEndpointTheFetchFailsAtOnce) {
    kl::test::ScratchDir dir;
    // One endpoint is empty and the other has a scheme other than HTTP; no server runs here, as
    // the fetch must fail without one.
    for (const char* endpoint : {"", "ftp://127.0.0.1/config"}) {
        SCOPED_TRACE(endpoint);
        ConfigRig rig(endpoint, dir / "remote-config.json");
        EXPECT_EQ(rig.Fetch(), FetchStatus::Failure);
        // The cache path holds no earlier fetch, so there are no values to fall back on.
        EXPECT_TRUE(rig.source.Active().empty());
    }
}

}  // namespace
}  // namespace kl
