// Events on their way from the game to the outbox: copied at once, kept in order past a full ring,
// stored exactly as their JSON reads, and none left behind when the game closes or kept once consent
// is withdrawn.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <climits>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Application.h"
#include "platform/core/Engine.h"
#include "platform/core/Time.h"
#include "platform/sdk/AnalyticsEventQueue.h"
#include "platform/sdk/AnalyticsOutbox.h"
#include "platform/sdk/AnalyticsPipeline.h"
#include "support/ScratchDir.h"

namespace kl {
namespace {

using namespace std::chrono_literals;

// The stored rows as text, oldest first.
std::vector<std::string> Rows(const std::string& path) {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    // Reads through SQLite itself instead of AnalyticsOutbox, so tests compare the stored text and
    // not a parsed event. A file that cannot be opened gives no rows.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT event FROM events ORDER BY seq", -1, &s, nullptr);
        while (s && sqlite3_step(s) == SQLITE_ROW)
            rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                              static_cast<size_t>(sqlite3_column_bytes(s, 0)));
        sqlite3_finalize(s);
    }
    // A failed open can still hand back a handle, so the close stands outside the branch.
    sqlite3_close(db);
    return rows;
}

// An engine on a scratch directory, with fixed clocks and consent given. The directory is declared
// before the engine and so destroyed after it, which lets the closing engine still write its file.
struct PipelineRig {
    PipelineRig() {
        // Set before the engine is built, so that its files land in the scratch directory.
        Application::SetPersistentDataPath(dir.Path());
        engine = std::make_unique<Engine>();
        pipeline().SetClocks([] { return 5.0; }, [] { return 1700000000.25; });
        pipeline().SetConsent(true);
    }
    AnalyticsPipeline& pipeline() { return engine->GetSystem<AnalyticsPipeline>(); }
    std::string Path() const { return dir / AnalyticsOutbox::kFileName; }

    kl::test::ScratchDir dir;
    std::unique_ptr<Engine> engine;
};

// Two pushes fill a ring of 2. The third may wait 0 ms, so it gives up at once and is counted; a
// later push with time to wait gets in when a record is freed.
TEST(AnalyticsEventQueue, AFullRingWaitsForRoomThenGivesUpAndCounts) {
    AnalyticsEventQueue queue(2);
    std::string text = "first";
    ASSERT_TRUE(queue.Push("s", "a", {}, 1, 1, "", 0ms));
    const EventParam params[] = {{"text", text}};
    ASSERT_TRUE(queue.Push("s", "b", params, 2, 2, "", 0ms));
    text = "overwritten";  // the queue kept its own copy
    EXPECT_FALSE(queue.Push("s", "c", {}, 3, 3, "", 0ms));
    EXPECT_EQ(queue.TakeGivenUp(), 1);
    // Reading the count also clears it: 1 for the refused "c", then 0.
    EXPECT_EQ(queue.TakeGivenUp(), 0);

    // A consumer that frees a record a little later lets a waiting producer in.
    std::thread consumer([&] {
        std::this_thread::sleep_for(50ms);
        queue.Next();
        queue.Pop();
    });
    // Room comes after about 50 ms, well within the 10 s allowed. The consumer removed "a", so "b"
    // and "d" are left for the drain below.
    EXPECT_TRUE(queue.Push("s", "d", {}, 4, 4, "", 10s));
    consumer.join();
    EXPECT_EQ(queue.TakeGivenUp(), 0);

    // Closing refuses new events but keeps the queued ones readable; Next returns null once they
    // are gone, and that ends the loop.
    queue.Close();
    std::vector<std::string> drained;
    while (const QueuedEvent* e = queue.Next()) {
        // The record is turned into text before Pop, which frees it for reuse.
        drained.push_back(e->ToJson(1, "v").dump());
        queue.Pop();
    }
    ASSERT_EQ(drained.size(), 2u);
    EXPECT_NE(drained[0].find(R"("name":"b","params":{"text":"first"})"), std::string::npos) << drained[0];
    EXPECT_NE(drained[1].find(R"("name":"d")"), std::string::npos) << drained[1];
    EXPECT_FALSE(queue.Push("s", "e", {}, 5, 5, "", 0ms));  // closed
}

// Each case holds its params twice, as Record takes them and as JSON. The stored row must equal
// the dumped JSON character for character, so key order, escapes, number format and the handling
// of a repeated key all have to agree with the JSON library.
TEST(AnalyticsPipeline, ParamsAreStoredExactlyAsTheirJsonReads) {
    const std::string longText(3000, 'x');
    // The length is given because the literal would otherwise end at the NUL; the string is three
    // characters long.
    const std::string withNul("a\0b", 3);
    std::vector<std::string> keys;
    for (int i = 0; i < 20; ++i) keys.push_back("k" + std::to_string(i));
    struct Case {
        const char* what;
        std::vector<EventParam> params;
        nlohmann::ordered_json json;
    };
    std::vector<Case> cases = {
        {"no params", {}, nlohmann::ordered_json::object()},
        {"quotes, escapes, controls",
         {{"q", "say \"hi\" \\ /"}, {"nl", "a\nb\tc\r"}, {"ctl", "\x01\x1f"}},
         {{"q", "say \"hi\" \\ /"}, {"nl", "a\nb\tc\r"}, {"ctl", "\x01\x1f"}}},
        {"unicode and broken UTF-8",
         {{"u", "caf\xc3\xa9 \xe2\x9c\x93"}, {"bad", "x\xff\xfey"}, {"cut", "\xe2\x9c"}},
         {{"u", "caf\xc3\xa9 \xe2\x9c\x93"}, {"bad", "x\xff\xfey"}, {"cut", "\xe2\x9c"}}},
        {"an embedded NUL, an empty key, a repeated key",
         {{"nul", withNul}, {"", "empty"}, {"dup", "first"}, {"dup", "second"}},
         {{"nul", withNul}, {"", "empty"}, {"dup", "first"}, {"dup", "second"}}},
        {"numbers and flags",
         {{"min", INT64_MIN}, {"umax", UINT64_MAX}, {"r", 0.1}, {"neg", -2.5f}, {"t", true}, {"f", false}},
         {{"min", INT64_MIN}, {"umax", UINT64_MAX}, {"r", 0.1}, {"neg", -2.5f}, {"t", true}, {"f", false}}},
        {"longer than a record's reserve", {{"long", longText}}, {{"long", longText}}},
    };
    Case many{"more params than a record's reserve", {}, nlohmann::ordered_json::object()};
    // Adds k0 to k19 to both forms in the same order, since ordered_json writes keys in the order
    // they were added.
    for (size_t i = 0; i < keys.size(); ++i) {
        many.params.push_back({keys[i], int(i)});
        many.json[keys[i]] = int(i);
    }
    cases.push_back(many);

    PipelineRig rig;
    std::vector<std::string> expected;
    for (size_t i = 0; i < cases.size(); ++i) {
        // Set before the third event, so the first two rows must carry no variant and the later
        // ones must; its quote has to be escaped as well.
        if (i == 2) rig.pipeline().SetVariant("B\"");
        ASSERT_TRUE(rig.pipeline().Record("svc", cases[i].what, cases[i].params)) << cases[i].what;
        // The event as it was stored when callers built it as JSON themselves.
        nlohmann::ordered_json event;
        event["service"] = "svc";
        event["name"] = cases[i].what;
        event["params"] = cases[i].json;
        // The rig's wall clock reads 1700000000.25 seconds, which is stored as whole milliseconds.
        event["time"] = int64_t{1700000000250};
        event["frame"] = Time::FrameCount();
        event["session"] = 1;
        event["appVersion"] = Application::Version();
        if (i >= 2) event["variant"] = "B\"";
        // The replace handler writes U+FFFD for broken UTF-8; the default one would throw on the
        // "bad" and "cut" params.
        expected.push_back(event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
    // Recorded events pass through the queue first, so they are flushed before Rows opens the file
    // on its own connection.
    rig.pipeline().Flush();
    const auto rows = Rows(rig.Path());
    ASSERT_EQ(rows.size(), cases.size());
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], expected[i]) << cases[i].what;
}

TEST(AnalyticsPipeline, EveryEventIsStoredInOrderPastAFullRingAndOnClose) {
    PipelineRig rig;
    // Three times the ring's capacity forces the ring to be emptied while the loop is still
    // recording, and every Record must succeed all the same.
    const int count = int(AnalyticsEventQueue::kDefaultCapacity) * 3;
    for (int i = 0; i < count; ++i) ASSERT_TRUE(rig.pipeline().Record("svc", "e", {{"n", i}})) << i;
    rig.engine.reset();  // no flush asked for: closing stores what is queued

    std::string error;
    auto outbox = AnalyticsOutbox::OpenForReading(rig.Path(), error);
    ASSERT_NE(outbox, nullptr) << error;
    const auto all = outbox->All();
    ASSERT_EQ(all.size(), size_t(count));
    // The running number shows a lost, doubled or swapped event at the first index where it
    // differs.
    for (int i = 0; i < count; ++i) ASSERT_EQ(all[size_t(i)].event["params"]["n"], i) << i;
    EXPECT_EQ(outbox->Dropped(), 0);
}

// Consent goes right after 40 events, when some may still be queued and others already stored;
// none may remain in either place.
TEST(AnalyticsPipeline, WithdrawnConsentRemovesQueuedEventsToo) {
    PipelineRig rig;
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(rig.pipeline().Record("svc", "e", {{"n", i}}));
    rig.pipeline().SetConsent(false);
    EXPECT_FALSE(rig.pipeline().Record("svc", "late"));
    EXPECT_EQ(rig.pipeline().Outbox().Count(), 0u);
    rig.engine.reset();
    // Looked at again after closing, because an event still in the queue would reach the file
    // then.
    EXPECT_EQ(Rows(rig.Path()).size(), 0u);
}

}  // namespace
}  // namespace kl
