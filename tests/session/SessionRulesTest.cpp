/*
 * Checks the session's calculations by feeding them tables of inputs and comparing each result
 * with a written-out value. No engine or scene is set up: the rules take plain numbers, flags and
 * lists and hand back a value, so the cases do not depend on each other. One test differs and
 * reads the shipped HUD and boot scene as JSON, to check that the real theme and level counts fit
 * the same theme rule. The row values sit on the borders where a result changes, so a shifted
 * comparison or another rounding fails here.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "game/session/SessionRules.h"
#include "platform/assets/Fields.h"

namespace kl {
namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// The border itself does not qualify: 0.2 gives no offer, 0.21 does. A revive already used or an
// ad that is not ready rules the offer out even at 0.9.
TEST(SessionRules, ReviveIsOfferedOnlyPastAFifthOnceWithAnAdReady) {
    struct Case {
        float progress;
        bool used, ready, offered;
    } cases[] = {
        {0.2f, false, true, false},  {0.21f, false, true, true}, {0.9f, true, true, false},
        {0.9f, false, false, false}, {0.0f, false, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShouldOfferRevive(c.progress, c.used, c.ready), c.offered)
            << c.progress << " used " << c.used << " ready " << c.ready;
}

TEST(SessionRules, PercentCompletedTruncatesTowardZero) {
    struct Case {
        float progress;
        const char* text;
    } cases[] = {{0.999f, "99% COMPLETED"},
                 {0.578f, "57% COMPLETED"},
                 {0.29f, "29% COMPLETED"},
                 {0.0f, "0% COMPLETED"},
                 {1.0f, "100% COMPLETED"}};
    for (const Case& c : cases) EXPECT_EQ(PercentCompletedText(c.progress), c.text) << c.progress;
}

TEST(SessionRules, ThemeStripPicksTheThemeOfTheLevelAndShowsTheNextOnesPictures) {
    const Color a(1, 0, 0, 1), b(0, 1, 0, 1), c(0, 0, 1, 1);
    // The second colour of each theme is half the first, so a mix-up of the thumb and the
    // notification thumb shows up as a wrong colour.
    const ThemeDefinition three{{{a, a * 0.5f}, {b, b * 0.5f}, {c, c * 0.5f}}};
    const ThemeDefinition two{{{a, a * 0.5f}, {b, b * 0.5f}}};
    struct Case {
        const ThemeDefinition* table;
        int levelIndex, blocks, block;
        Color thumb;
    } cases[] = {
        {&three, 7, 5, 3, c},                // theme 1 (levels 5..9): the pictures of element 2
        {&two, 7, 5, 3, a},                  // element 2 is past the end: element 0
        {&three, 0, 5, 1, b},                // the first level of the first theme
        {&three, 14, 5, 5, a},               // the last level of the last theme
        {&two, 10, 5, -1, Color::White()},   // beyond all themes: nothing is set
        {&three, 3, 0, -1, Color::White()},  // no blocks
    };
    for (const Case& k : cases) {
        // With 5 blocks, level index 7 lies in theme 7 / 5 = 1 and fills block 7 % 5 + 1 = 3. The
        // pictures come from the theme after it, here element 2, and from element 0 when there is
        // no such element.
        const ThemeInfo info = k.table->GetThemeInfo(k.levelIndex, k.blocks);
        EXPECT_EQ(info.block, k.block) << k.levelIndex;
        EXPECT_EQ(info.thumb, k.thumb) << k.levelIndex;
        if (k.block > 0) {
            EXPECT_EQ(info.notificationThumb, k.thumb * 0.5f) << k.levelIndex;
        }
    }
}

// The shipped HUD: every level of the boot list sits in a theme, and the last level closes its
// theme, so the strip never falls back to the plain bar nor shows a theme cut short.
TEST(SessionRules, TheShippedThemeStripCoversEveryLevelInWholeThemes) {
    const auto content = std::filesystem::path(KARTLINE_SOURCE_DIR) / "content";
    // With exceptions turned off, a file that cannot be parsed yields a discarded value, which the
    // assertions below report as a plain test failure.
    const Json hud = Json::parse(std::ifstream(content / "prefabs/ui/hud.json"), nullptr, false);
    const Json boot = Json::parse(std::ifstream(content / "scenes/boot.json"), nullptr, false);
    ASSERT_FALSE(hud.is_discarded());
    ASSERT_FALSE(boot.is_discarded());
    // Both stay null until the search meets their component, so the is_object checks also catch a
    // component that has gone from the content.
    Json session, manager;
    // Declared as std::function because the lambda calls itself to walk children at any depth.
    const std::function<void(const Json&)> find = [&](const Json& o) {
        for (const Json& c : o.value("components", Json::array())) {
            if (c.value("type", "") == "LevelBehaviour") session = c["fields"];
            if (c.value("type", "") == "LevelManagerV2") manager = c["fields"];
        }
        for (const Json& child : o.value("children", Json::array())) find(child);
    };
    for (const Json& o : hud["objects"]) find(o);
    for (const Json& o : boot["objects"]) find(o);
    ASSERT_TRUE(session.is_object());
    ASSERT_TRUE(manager.is_object());
    const int blocks = static_cast<int>(session["themeBlocks"].size());
    const int levels = static_cast<int>(manager["scenes"].size());
    // Only the number of themes is taken over. The block number follows from that count and the
    // strip's length, so the pictures can stay at their defaults.
    ThemeDefinition table;
    table.themes.resize(session["theme_UI_Definition"]["themes"].size());
    ASSERT_GT(blocks, 0);
    for (int i = 0; i < levels; ++i) EXPECT_GE(table.GetThemeInfo(i, blocks).block, 1) << "level index " << i;
    // For example, 15 levels on a strip of 5 end at index 14, which is block 5; a 14-level list
    // would end on block 4 and fail.
    EXPECT_EQ(table.GetThemeInfo(levels - 1, blocks).block, blocks);
}

// The amount is 64 bits wide and may itself be at the limit, so 10 plus the largest amount would
// overflow even a 64-bit sum. The result must still land on the 32-bit end.
TEST(SessionRules, CoinArithmeticSaturatesAtTheEndsOfTheRange) {
    struct Case {
        int32_t balance;
        int64_t amount;
        int32_t result;
    } cases[] = {
        {5, -3, 2},
        {kMax - 1, 5, kMax},
        {kMax, 1, kMax},
        {kMin + 1, -5, kMin},
        {10, std::numeric_limits<int64_t>::max(), kMax},
        {-10, std::numeric_limits<int64_t>::min(), kMin},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AddCoins(c.balance, c.amount), c.result) << c.balance << " + " << c.amount;
    EXPECT_EQ(ClampCoins(int64_t{3'000'000'000}), kMax);
    EXPECT_EQ(ClampCoins(-3'000'000'000), kMin);
}

TEST(SessionRules, ShopButtonCountsUnlockedAndDotsOnlyAffordableCoinPageItems) {
    // Twelve locked buttons, none on a coin page and each with price 0, so a price check alone
    // would light the dot.
    std::vector<ShopButtonStatus> buttons(12, ShopButtonStatus{false, false, 0});
    for (int i : {0, 4, 9}) buttons[static_cast<size_t>(i)].unlockedOrSelected = true;
    // Locked items on pages not bought with coins never dot, however many coins there are.
    ShopButtonSummary s = SummariseShop(buttons, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(s.CounterText(), "3/12");
    EXPECT_FALSE(s.showNotification);

    buttons[5] = {false, true, 500};
    // The price counts as affordable from exactly that many coins: 499 against 500 shows no dot,
    // 500 does.
    EXPECT_FALSE(SummariseShop(buttons, 499).showNotification);
    EXPECT_TRUE(SummariseShop(buttons, 500).showNotification);
    // An owned item on a coin page is no reason to dot.
    buttons[5].unlockedOrSelected = true;
    EXPECT_FALSE(SummariseShop(buttons, 500).showNotification);
    EXPECT_EQ(SummariseShop({}, 0).CounterText(), "0/0");
}

// The karts pay one coin each and the bonus counts only when the end was reached: 15 + 16 + 50 =
// 81, but 15 + 16 = 31 without it.
TEST(SessionRules, TheLevelPaysItsCoinsTheKartsAndTheEndBonusSaturating) {
    const struct {
        int level, karts, bonus;
        bool reached;
        int32_t paid;
    } cases[] = {
        {15, 16, 50, true, 81},
        {15, 16, 50, false, 31},
        {15, 0, 50, false, 15},
        {std::numeric_limits<int32_t>::max(), 16, 50, true, std::numeric_limits<int32_t>::max()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LevelBaseCoins(c.level, c.karts, c.bonus, c.reached), c.paid)
            << c.karts << " " << c.reached;
}

// The strips pay 2, 3, 4, 5, 4, 3, 2 and scale with the total, so 350 of 700 is the middle one. A
// border belongs to the strip before it: 1 of 7 still pays 2, 1.01 pays 3. Positions off either
// end and a total of 0 fall back to 2.
TEST(SessionRules, TheXBonusMeterReadsTwoToFiveAndBackAlongItsSevenStrips) {
    const struct {
        float d, total;
        int mul;
    } cases[] = {
        {0, 7, 2},    {0.5f, 7, 2}, {1, 7, 2},     {1.01f, 7, 3}, {2, 7, 3},    {2.5f, 7, 4},
        {3.5f, 7, 5}, {4, 7, 5},    {4.5f, 7, 4},  {5.5f, 7, 3},  {6.9f, 7, 2}, {7, 7, 2},
        {7.5f, 7, 2}, {1, 0, 2},    {350, 700, 5}, {-1, 7, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(XBonusMultiplier(c.d, c.total), c.mul) << c.d << " of " << c.total;
}

}  // namespace
}  // namespace kl
