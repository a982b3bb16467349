// A/B assignment: weighted, once per install, kept across launches, new players only unless told.

#include <gtest/gtest.h>

#include "ServicesFixture.h"
#include "platform/core/GameObject.h"
#include "services/analytics/AbManager.h"
#include "services/analytics/AnalyticsServices.h"
#include "services/analytics/AppUtils.h"

namespace kl {
namespace {

using test::ServicesWorld;

// The manager stores the drawn variant's name under this key, which is a prefix followed by the
// abGroupName used in MakeManager.
constexpr const char* kKey = "AssignedGroup_TestA_MetaFeatures";

// By default B is three times as likely as A. B also carries true as its third value, which the
// last test sees again as enableMetaFeatures.
AbManager* MakeManager(int weightA = 1, int weightB = 3) {
    auto* ab = GameObject::Create("AbManager")->AddComponent<AbManager>();
    ab->abTestingEnabled = true;
    ab->abGroups = {AbGroup{.abGroupName = "TestA_MetaFeatures",
                            .androidEnabled = true,
                            .abVariants = {{"A", weightA, false}, {"B", weightB, true}}}};
    return ab;
}

TEST(AbManager, AnAssignedVariantIsKeptWhenTheWeightsChangeAndLostWhenItVanishes) {
    ServicesWorld w;
    AbManager* ab = MakeManager(1, 3);
    const AbVariant* first = ab->GetCurrentAbVariant("TestA_MetaFeatures");
    ASSERT_NE(first, nullptr);
    const std::string name = first->variantName;
    EXPECT_EQ(Prefs::GetString(kKey), name);
    // The next launch with other weights: the stored one, however unlikely now.
    for (AbVariant& v : ab->abGroups[0].abVariants) v.variantProbability = v.variantName == name ? 0 : 100;
    ASSERT_NE(ab->GetCurrentAbVariant("TestA_MetaFeatures"), nullptr);
    // The stored variant now has weight 0 and the other 100, so a fresh draw could not have given
    // this name.
    EXPECT_EQ(ab->GetCurrentAbVariant("TestA_MetaFeatures")->variantName, name);
    // A variant renamed away: no variant, and no new draw.
    ab->abGroups[0].abVariants = {{"C", 1, false}};
    EXPECT_EQ(ab->GetCurrentAbVariant("TestA_MetaFeatures"), nullptr);
    // The stored name stays although it matches no variant, and that keeps this player from being
    // drawn into C.
    EXPECT_EQ(Prefs::GetString(kKey), name);
}

TEST(AbManager, ExistingPlayersAreLeftOutUnlessIncluded) {
    ServicesWorld w;
    AbManager* ab = MakeManager();
    // A first installed version below the current one marks the player as existing before the test
    // began.
    Prefs::SetFloat(AbManager::kFirstInstalledVersion, AppUtils::GetApplicationVersion() - 0.1f);
    EXPECT_EQ(ab->GetCurrentAbVariant("TestA_MetaFeatures"), nullptr);
    // Being left out must not store anything, or the player would look assigned later.
    EXPECT_FALSE(Prefs::HasKey(kKey));
    // The same manager now gives a variant, so the flag is read at each call and not fixed at the
    // start.
    ab->includeExistingUsers = true;
    EXPECT_NE(ab->GetCurrentAbVariant("TestA_MetaFeatures"), nullptr);
}

TEST(AbManager, NoVariantWhenTestingIsOffOrTheTestDoesNotApply) {
    ServicesWorld w;
    struct Row {
        const char* what;
        void (*change)(AbManager&);
        const char* test;
    };
    const Row rows[] = {
        {"testing off", [](AbManager& m) { m.abTestingEnabled = false; }, "TestA_MetaFeatures"},
        {"unknown test", [](AbManager&) {}, "TestB"},
        {"not on Android", [](AbManager& m) { m.abGroups[0].androidEnabled = false; }, "TestA_MetaFeatures"},
        {"no weights",
         [](AbManager& m) {
             // The only variant has weight 0, so the weights add up to 0 and there is nothing to
             // draw from.
             m.abGroups[0].abVariants = {{"A", 0, false}};
         },
         "TestA_MetaFeatures"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Prefs::DeleteKey(kKey);  // the last row's manager drew for itself when it started
        AbManager* ab = MakeManager();
        row.change(*ab);
        EXPECT_EQ(ab->GetCurrentAbVariant(row.test), nullptr);
        // Checked before the frame below, because a manager draws for itself when it starts and
        // could write the key then.
        EXPECT_FALSE(Prefs::HasKey(kKey));
        Destroy(ab->GetGameObject());
        w.engine->Frame();
    }
}

TEST(AbManager, WeightsOneAndThreeGiveTheSecondVariantThreeChancesInFour) {
    ServicesWorld w;
    AbManager* ab = MakeManager(1, 3);
    int second = 0;
    const int draws = 4000;
    for (int i = 0; i < draws; ++i) {
        // Without this the first draw would be stored and returned 4000 times.
        Prefs::DeleteKey(kKey);
        second += ab->GetCurrentAbVariant("TestA_MetaFeatures")->variantName == "B";
    }
    // 3000 is expected, with a standard deviation of about 27 (the root of 4000 * 0.75 * 0.25), so
    // a margin of 150 makes a chance failure very rare.
    EXPECT_NEAR(second, draws * 3 / 4, 150);
}

TEST(AbManager, TheVariantSetsMetaFeaturesAndTheDimensionOnceTheSdksStart) {
    ServicesWorld w;
    // Stored before the manager exists, so it takes up B and the outcome does not hang on a draw.
    Prefs::SetString(kKey, "B");
    AbManager* ab = MakeManager();
    w.engine->Frame();
    // The feature switch follows the variant after the first frame, without waiting for consent;
    // only the analytics dimension has to wait.
    EXPECT_TRUE(ab->enableMetaFeatures);
    EXPECT_EQ(GameAnalytics::CustomDimension01(), "");  // the SDKs wait for consent
    ConsentManager::OnConsentVerificationCompleted();
    w.engine->RunFrames(2);
    EXPECT_EQ(GameAnalytics::CustomDimension01(), "B");
    EXPECT_EQ(AbManager::Instance(), ab);
}

}  // namespace
}  // namespace kl
