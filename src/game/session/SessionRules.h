#pragma once
// The level session's small rules, kept apart from its objects: coin arithmetic, the revive offer,
// the failure screen's text, the shop button's counter and dot, and the theme strip's table.

#include <cstdint>
#include <string>
#include <vector>

#include "game/session/SessionLinks.h"
#include "platform/assets/Fields.h"
#include "platform/math/Math.h"

namespace kl {

/// A coin amount brought into the balance's 32-bit range: past either end it stays at that end.
int32_t ClampCoins(int64_t coins);
/// balance + amount, saturating at the ends of the 32-bit range.
int32_t AddCoins(int32_t balance, int64_t amount);

/// The level's base reward: the level's coins, the karts' coins and, with the last block reached,
/// the end bonus; saturating like the balance.
int32_t LevelBaseCoins(int thisLevelCoin, int kartCoins, int endBlockReachBonus, bool endBlockReached);

/// The x-bonus meter's multiplier for a marker `d` from its left end on a meter `totalLen` long: seven
/// strips reading 2, 3, 4, 5, 4, 3, 2; the left end itself (and anything off the meter) reads 2.
int XBonusMultiplier(float d, float totalLen);

/// The revive is offered past a fifth of the road, once per level, with a rewarded ad ready.
bool ShouldOfferRevive(float progress, bool reviveDoneOneTime, bool rewardedAdReady);

/// "57% COMPLETED" for a progress of 0.578: the percentage truncated toward zero.
std::string PercentCompletedText(float progress);

/// What the HUD's shop button shows.
struct ShopButtonSummary {
    int unlocked = 0;
    int total = 0;
    /// Something on a sub page bought with coins is affordable now.
    bool showNotification = false;
    std::string CounterText() const { return std::to_string(unlocked) + "/" + std::to_string(total); }
};
ShopButtonSummary SummariseShop(const std::vector<ShopButtonStatus>& buttons, int64_t coins);

/// One theme of the theme strip: its picture and its notification picture (flat colours here).
struct ThemeElement {
    Color thumb = Color::White();
    Color notificationThumbSpecialization = Color::White();
    static void Describe(FieldBuilder<ThemeElement>& b);
};

/// What the strip shows for a level: the pictures and the 1-based block of the level in its
/// theme; `block` stays -1 when no theme covers the level.
struct ThemeInfo {
    Color thumb = Color::White();
    Color notificationThumb = Color::White();
    int block = -1;
};

/// The theme progression table: theme k covers level indices k·L .. k·L + L − 1 (L blocks per
/// theme) and shows the pictures of the next theme (the first one after the last).
struct ThemeDefinition {
    std::vector<ThemeElement> themes;
    ThemeInfo GetThemeInfo(int levelIndex, int blocksPerTheme) const;
    static void Describe(FieldBuilder<ThemeDefinition>& b);
};

}  // namespace kl
