/*
 * Works out the session's small figures from plain inputs, with no state kept between calls. Coin
 * sums all pass through AddCoins and ClampCoins, so they stop at the 32-bit ends instead of
 * wrapping. The other functions choose from a table, a threshold or a list, and input outside
 * their range gets a fixed default.
 */
#include "game/session/SessionRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kl {

int32_t ClampCoins(int64_t coins) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(coins, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t AddCoins(int32_t balance, int64_t amount) {
    // Amounts past ±2^62 would overflow the 64-bit sum; they saturate the same way.
    constexpr int64_t kLimit = int64_t{1} << 62;
    return ClampCoins(int64_t{balance} + std::clamp(amount, -kLimit, kLimit));
}

int32_t LevelBaseCoins(int thisLevelCoin, int kartCoins, int endBlockReachBonus, bool endBlockReached) {
    return AddCoins(AddCoins(thisLevelCoin, kartCoins), endBlockReached ? endBlockReachBonus : 0);
}

int XBonusMultiplier(float d, float totalLen) {
    // Written as negated comparisons so that NaN also lands here.
    if (!(totalLen > 0) || !(d > 0) || d > totalLen) return 2;
    const float strip = totalLen / 7.0f;
    static constexpr int kStrips[7] = {2, 3, 4, 5, 4, 3, 2};
    // A border belongs to the strip on its left: on a meter 700 long, 100 reads 2 and 250 reads 4.
    for (int i = 0; i < 7; ++i)
        if (d <= strip * static_cast<float>(i + 1)) return kStrips[i];
    // Reached only when rounding puts the seventh border just under totalLen.
    return 2;
}

bool ShouldOfferRevive(float progress, bool reviveDoneOneTime, bool rewardedAdReady) {
    return progress > 0.2f && !reviveDoneOneTime && rewardedAdReady;
}

std::string PercentCompletedText(float progress) {
    // Float products such as 0.29f * 100 land just below the whole number; a small allowance keeps
    // the shown digits those of the percentage as a player reads it.
    const double percent = std::trunc(static_cast<double>(progress) * 100.0 + 1e-4);
    // The clamp comes before the cast because converting an out-of-range double to int is
    // undefined.
    return std::to_string(static_cast<int>(std::clamp(percent, -1e9, 1e9))) + "% COMPLETED";
}

ShopButtonSummary SummariseShop(const std::vector<ShopButtonStatus>& buttons, int64_t coins) {
    ShopButtonSummary s;
    s.total = static_cast<int>(buttons.size());
    for (const ShopButtonStatus& b : buttons) {
        if (b.unlockedOrSelected) {
            ++s.unlocked;
            continue;
        }
        // Only locked products get here; a price equal to the balance counts as affordable.
        if (!s.showNotification && b.onNormalSubPage && coins >= b.unlockCoinCost) s.showNotification = true;
    }
    return s;
}

void ThemeElement::Describe(FieldBuilder<ThemeElement>& b) {
    b.Field("thumb", &ThemeElement::thumb)
        .Field("notificationThumbSpecialization", &ThemeElement::notificationThumbSpecialization);
}

void ThemeDefinition::Describe(FieldBuilder<ThemeDefinition>& b) {
    b.Field("themes", &ThemeDefinition::themes);
}

ThemeInfo ThemeDefinition::GetThemeInfo(int levelIndex, int blocksPerTheme) const {
    ThemeInfo info;
    if (blocksPerTheme <= 0 || levelIndex < 0) return info;
    const int count = static_cast<int>(themes.size());
    // With 5 blocks and 3 themes, level index 12 gives k = 2, the first theme's pictures and block
    // 3; index 15 gives k = 3 and the default info.
    const int k = levelIndex / blocksPerTheme;
    if (k >= count) return info;
    const ThemeElement& shown = themes[static_cast<size_t>(k + 1 < count ? k + 1 : 0)];
    info.thumb = shown.thumb;
    info.notificationThumb = shown.notificationThumbSpecialization;
    info.block = levelIndex - k * blocksPerTheme + 1;
    return info;
}

}  // namespace kl
