#pragma once
// The reward rule of the chest room: each tap gives coins or, while it is on offer, the best prize,
// with a chance that grows over the room's taps; the ninth tap always wins it.

#include <functional>

#include "platform/assets/Fields.h"

namespace kl {

enum class RewardMode : int { BestReward = 0, CoinOrMoney = 1 };

/// A uniform draw in [0, 1). Content and the game use the engine's seeded generator.
using UniformDraw = std::function<float()>;
float EngineUniform();

struct ChanceDesc {
    float chance = 0;
    bool Win(const UniformDraw& draw) const { return draw() < chance; }
    static void Describe(FieldBuilder<ChanceDesc>& b);
};

struct ChanceDescription {
    int generalCoinNumMin = 25, generalCoinNumMax = 75;  // max exclusive
    int specialCoinNumMin = 50, specialCoinNumMax = 100;
    ChanceDesc m_specialCoinChance{0.1f};
    int m_maxSpecialCoinCount = 2;
    ChanceDesc m_bestRewardChanceInBatch1{0.06f};  // taps 1-3 and from 10 on
    ChanceDesc m_bestRewardChanceInBatch2{0.3f};   // taps 4-6
    ChanceDesc m_bestRewardChanceInBatch3{0.7f};   // taps 7-9
    int clickCount = 0;
    int specialCoinCount = 0;

    void ResetData() { clickCount = specialCoinCount = 0; }
    /// One tap. `mode` and `coinOrMoney` are set by the caller to CoinOrMoney and 0 beforehand; the
    /// amount stays 0 for the best prize.
    void Calculate(bool bestRewardValid, bool bestRewardGivenState, RewardMode& mode, int& coinOrMoney,
                   const UniformDraw& draw = EngineUniform);
    /// The best-prize chance of the tap after `taps` taps.
    const ChanceDesc& BatchFor(int taps) const;

    static void Describe(FieldBuilder<ChanceDescription>& b);
};

}  // namespace kl
