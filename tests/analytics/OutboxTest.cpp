// The outbox: durable across launches, ids never reused, bounded with a dropped count, a damaged
// file kept aside.

#include <gtest/gtest.h>

#include "platform/sdk/AnalyticsOutbox.h"
#include "support/ScratchDir.h"

namespace kl {
namespace {

using kl::test::ScratchDir;

// Opens as a launch does, which raises the session number, and expects no notice, the text that
// reports a damaged file or a fallback to memory.
std::unique_ptr<AnalyticsOutbox> OpenAt(const std::string& path) {
    std::string notice;
    auto outbox = AnalyticsOutbox::Open(path, notice);
    EXPECT_EQ(notice, "");
    return outbox;
}

// Stores the numbers from `from` up to but not including `to`, stopping at the first failure.
void Record(AnalyticsOutbox& outbox, int from, int to) {
    for (int i = from; i < to; ++i) {
        std::string error;
        ASSERT_TRUE(outbox.Record({{"n", i}}, error)) << error;
    }
}

std::vector<int> Numbers(const AnalyticsOutbox& outbox) {
    std::vector<int> out;
    for (const auto& e : outbox.All()) out.push_back(e.event["n"]);
    return out;
}

TEST(AnalyticsOutbox, EventsOutliveTheProcessAndIdsAreNeverReused) {
    ScratchDir dir;
    const std::string path = dir / AnalyticsOutbox::kFileName;
    std::string installId;
    {
        auto outbox = OpenAt(path);
        Record(*outbox, 0, 3);
        const auto all = outbox->All();
        std::string error;
        // Takes out sequences 2 and 3, leaving 1 as the highest stored. The next event must still
        // get 4, so the numbering cannot be derived from the rows that are left.
        ASSERT_TRUE(outbox->Remove({all[1].sequence, all[2].sequence}, error)) << error;
        installId = outbox->InstallId();
        EXPECT_EQ(outbox->Session(), 1);
    }
    auto outbox = OpenAt(path);
    EXPECT_EQ(outbox->InstallId(), installId);
    EXPECT_EQ(outbox->Session(), 2);
    EXPECT_EQ(Numbers(*outbox), (std::vector<int>{0}));
    Record(*outbox, 3, 4);
    const auto all = outbox->All();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].sequence, 4);  // not 2 or 3, which were delivered already
    EXPECT_EQ(all[1].event["eventId"], installId + "-4");
    EXPECT_EQ(outbox->Count(), 2u);
}

TEST(AnalyticsOutbox, PastTheCapTheOldestAreDroppedAndCounted) {
    ScratchDir dir;
    const std::string path = dir / AnalyticsOutbox::kFileName;
    {
        auto outbox = OpenAt(path);
        outbox->SetCapacity(5);
        // Eight events against a cap of 5 push out the three oldest: 0, 1 and 2.
        Record(*outbox, 0, 8);
        EXPECT_EQ(Numbers(*outbox), (std::vector<int>{3, 4, 5, 6, 7}));
        EXPECT_EQ(outbox->Dropped(), 3);
    }
    auto outbox = OpenAt(path);
    EXPECT_EQ(outbox->Dropped(), 3);
    outbox->SetCapacity(2);  // a smaller cap takes effect at the next event
    Record(*outbox, 8, 9);
    EXPECT_EQ(Numbers(*outbox), (std::vector<int>{7, 8}));
    // The new event makes six rows; a cap of 2 drops four of them, and 3 + 4 = 7.
    EXPECT_EQ(outbox->Dropped(), 7);
    // Events lost on their way in count with the rest.
    std::string error;
    ASSERT_TRUE(outbox->AddDropped(2, error)) << error;
    // Closed first, so that the 7 + 2 = 9 below is read back from the file.
    outbox.reset();
    EXPECT_EQ(OpenAt(path)->Dropped(), 9);
}

TEST(AnalyticsOutbox, ADamagedFileIsKeptAsideAndAFreshOneStarted) {
    ScratchDir dir;
    const std::string path = dir / AnalyticsOutbox::kFileName;
    // Long enough to be read as a database, but without SQLite's header.
    ScratchDir::Write(path, std::string(4096, 'x'));
    std::string notice;
    // Called directly, since OpenAt would fail on the notice expected here.
    auto outbox = AnalyticsOutbox::Open(path, notice);
    EXPECT_NE(notice.find("damaged"), std::string::npos) << notice;
    EXPECT_FALSE(outbox->InMemory());
    EXPECT_EQ(dir.Find(std::string(AnalyticsOutbox::kFileName) + ".damaged-").size(), 1u);
    Record(*outbox, 0, 1);
    EXPECT_EQ(outbox->Count(), 1u);
}

TEST(AnalyticsOutbox, AnUnusableDirectoryFallsBackToMemory) {
    std::string notice;
    ScratchDir dir;
    // The parent directory does not exist, so no file can be created there; Open still returns an
    // outbox that takes events.
    auto outbox = AnalyticsOutbox::Open(dir / "missing/analytics.db", notice);
    EXPECT_TRUE(outbox->InMemory());
    EXPECT_NE(notice.find("in memory"), std::string::npos) << notice;
    Record(*outbox, 0, 2);
    EXPECT_EQ(outbox->Count(), 2u);
}

TEST(AnalyticsOutbox, ReadingNeedsAnExistingOutboxAndChangesNothing) {
    ScratchDir dir;
    const std::string path = dir / AnalyticsOutbox::kFileName;
    std::string error;
    EXPECT_EQ(AnalyticsOutbox::OpenForReading(path, error), nullptr);
    EXPECT_NE(error.find("no analytics outbox"), std::string::npos);
    // The temporary outbox closes at the end of this statement, before the reader opens the file.
    // It was session 1.
    Record(*OpenAt(path), 0, 2);
    auto reader = AnalyticsOutbox::OpenForReading(path, error);
    ASSERT_NE(reader, nullptr) << error;
    EXPECT_EQ(Numbers(*reader), (std::vector<int>{0, 1}));
    EXPECT_FALSE(reader->Record({{"n", 9}}, error));
    // This is the second launch; had the reader counted as one, the session would be 3.
    EXPECT_EQ(OpenAt(path)->Session(), 2);  // the reader did not count as a launch
}

}  // namespace
}  // namespace kl
