/*
 * Decides what a tap on a chest yields. Calculate counts the tap, tries for the best reward with a
 * chance that depends on how many taps came before, and otherwise draws an amount from the special
 * or the general range. The random numbers come through the draw passed in, so the caller chooses
 * their source.
 */
#include "game/chest_room/ChanceDescription.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Random.h"

namespace kl {

float EngineUniform() {
    // Value() may answer 1; the rule wants [0, 1).
    return std::min(Random::Value(), std::nextafter(1.0f, 0.0f));
}

namespace {
// The upper bound is exclusive: for 10 to 20 a draw of 0.55 gives 10 + 5 = 15, and 20 itself does
// not come up. The cap at span − 1 holds even if the draw is 1. An empty or reversed range gives
// min without using a draw.
int UniformInt(const UniformDraw& draw, int min, int max) {
    if (max <= min) return min;
    const int span = max - min;
    return min + std::min(span - 1, static_cast<int>(std::floor(draw() * static_cast<float>(span))));
}
}  // namespace

void ChanceDesc::Describe(FieldBuilder<ChanceDesc>& b) {
    b.Field("chance", &ChanceDesc::chance);
}

void ChanceDescription::Describe(FieldBuilder<ChanceDescription>& b) {
    b.Field("generalCoinNumMin", &ChanceDescription::generalCoinNumMin)
        .Field("generalCoinNumMax", &ChanceDescription::generalCoinNumMax)
        .Field("specialCoinNumMin", &ChanceDescription::specialCoinNumMin)
        .Field("specialCoinNumMax", &ChanceDescription::specialCoinNumMax)
        .Field("m_specialCoinChance", &ChanceDescription::m_specialCoinChance)
        .Field("m_maxSpecialCoinCount", &ChanceDescription::m_maxSpecialCoinCount)
        .Field("m_bestRewardChanceInBatch1", &ChanceDescription::m_bestRewardChanceInBatch1)
        .Field("m_bestRewardChanceInBatch2", &ChanceDescription::m_bestRewardChanceInBatch2)
        .Field("m_bestRewardChanceInBatch3", &ChanceDescription::m_bestRewardChanceInBatch3);
}

// Here taps counts those before the current one, so 0 to 2 fall in the first batch; 9 and above
// return to it too.
const ChanceDesc& ChanceDescription::BatchFor(int taps) const {
    if (taps >= 3 && taps <= 5) return m_bestRewardChanceInBatch2;
    if (taps >= 6 && taps <= 8) return m_bestRewardChanceInBatch3;
    return m_bestRewardChanceInBatch1;
}

void ChanceDescription::Calculate(bool bestRewardValid, bool bestRewardGivenState, RewardMode& mode,
                                  int& coinOrMoney, const UniformDraw& draw) {
    // The old count picks the batch while clickCount already includes this tap. With 8 taps
    // before, the third batch applies and clickCount is 9, which grants the best reward even if
    // the chance fails. In that case coinOrMoney is left untouched.
    const int taps = clickCount++;
    if (!bestRewardGivenState && bestRewardValid) {
        if (BatchFor(taps).Win(draw) || clickCount == 9) {
            mode = RewardMode::BestReward;
            return;
        }
    }
    mode = RewardMode::CoinOrMoney;
    // Once the special coins are used up, their chance is no longer drawn.
    if (specialCoinCount < m_maxSpecialCoinCount && m_specialCoinChance.Win(draw)) {
        coinOrMoney = UniformInt(draw, specialCoinNumMin, specialCoinNumMax);
        ++specialCoinCount;
    } else {
        coinOrMoney = UniformInt(draw, generalCoinNumMin, generalCoinNumMax);
    }
}

}  // namespace kl
