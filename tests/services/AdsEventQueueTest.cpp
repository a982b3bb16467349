// The ads facade's report lists reuse their records: a report never carries a field of the one that
// used its record before, and handing reports over keeps their order.

#include <gtest/gtest.h>

#include "platform/sdk/AdNetwork.h"

namespace kl {
namespace {

TEST(AdsEventQueue, ReusedRecordsStartEmptyAndHandOverInOrder) {
    AdEventQueue posted, delivered;
    for (size_t i = 0; i < AdEventQueue::kReserved + 2; ++i) {  // past the reserve too
        AdEvent& e = posted.Add(true);
        e.kind = AdEventKind::ReceivedReward;
        e.format = AdFormat::Rewarded;
        e.adUnitId = "unit-" + std::to_string(i);
        e.info->creativeId = "creative";
        e.info->revenue = 2;
        e.info->personalised = false;
        e.error = AdErrorInfo{204, "no fill"};
        e.reward = {"coins", 1};
    }
    delivered.TakeAll(posted);
    EXPECT_TRUE(posted.Events().empty());
    ASSERT_EQ(delivered.Events().size(), AdEventQueue::kReserved + 2);
    for (size_t i = 0; i < delivered.Events().size(); ++i)
        EXPECT_EQ(delivered.Events()[i].adUnitId, "unit-" + std::to_string(i));

    // The records filled now are the ones delivered before.
    delivered.Clear();
    const AdEvent& bare = delivered.Add(false);
    EXPECT_EQ(bare.kind, AdEventKind::Loaded);
    EXPECT_EQ(bare.adUnitId, "");
    EXPECT_FALSE(bare.info.has_value());
    EXPECT_FALSE(bare.error.has_value());
    EXPECT_EQ(bare.reward.label, "");
    EXPECT_EQ(bare.reward.amount, 0);
    const AdEvent& withInfo = delivered.Add(true);
    ASSERT_TRUE(withInfo.info.has_value());
    EXPECT_EQ(withInfo.info->creativeId, "");
    EXPECT_EQ(withInfo.info->revenue, 0);
    EXPECT_TRUE(withInfo.info->personalised);
    EXPECT_FALSE(withInfo.error.has_value());
}

}  // namespace
}  // namespace kl
