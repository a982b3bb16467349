/*
 * Turns time-keyed colours and alphas into one colour. Evaluate looks up the two key lists
 * separately through a shared search that finds the keys on either side of the time, then joins
 * the results. Sample builds on it, choosing by mode between a fixed colour, a random blend, the
 * system's progress and a random point.
 */
#include "platform/render/ParticleGradient.h"

#include <algorithm>

namespace kl {

void Gradient::SetKeys(std::vector<GradientColorKey> colors, std::vector<GradientAlphaKey> alphas) {
    colorKeys = std::move(colors);
    alphaKeys = std::move(alphas);
    std::stable_sort(colorKeys.begin(), colorKeys.end(),
                     [](const auto& a, const auto& b) { return a.time < b.time; });
    std::stable_sort(alphaKeys.begin(), alphaKeys.end(),
                     [](const auto& a, const auto& b) { return a.time < b.time; });
}

namespace {

// Keys are read as they stand (authored lists may be unsorted): the two nearest around t.
template <typename Key, typename Get, typename Mix>
auto EvaluateKeys(const std::vector<Key>& keys, float t, GradientMode mode, Get get, Mix mix) {
    const Key* below = nullptr;
    const Key* above = nullptr;
    for (const Key& k : keys) {
        // Among keys sharing a time, above keeps the first in the list and below takes the last,
        // so such a pair makes a hard step.
        if (k.time <= t && (!below || k.time >= below->time)) below = &k;
        if (k.time >= t && (!above || k.time < above->time)) above = &k;
    }
    if (!below) return get(*above);
    if (!above) return get(*below);
    if (mode == GradientMode::Fixed) return get(*above);  // each key holds up to its time
    if (above->time <= below->time) return get(*below);
    // Keys at 0.2 and 0.6 with t at 0.3 give a weight of 0.25; the check above keeps equal times
    // from dividing by zero.
    return mix(get(*below), get(*above), (t - below->time) / (above->time - below->time));
}

}  // namespace

Color Gradient::Evaluate(float time) const {
    time = Mathf::Clamp01(time);
    Color c = Color::White();
    if (!colorKeys.empty())
        c = EvaluateKeys(
            colorKeys, time, mode, [](const GradientColorKey& k) { return k.color; },
            [](const Color& a, const Color& b, float t) { return Color::Lerp(a, b, t); });
    float alpha = 1;
    if (!alphaKeys.empty())
        alpha = EvaluateKeys(
            alphaKeys, time, mode, [](const GradientAlphaKey& k) { return k.alpha; },
            [](float a, float b, float t) { return Mathf::Lerp(a, b, t); });
    // Alpha comes from the alpha keys alone, or is 1 without any; alpha stored in a colour key is
    // dropped.
    return c.WithAlpha(alpha);
}

Color ParticleColor::Sample(RandomGenerator& rng, float systemTime01) const {
    switch (mode) {
        case ParticleColorMode::Color:
            return color;
        case ParticleColorMode::TwoColors:
            return Color::Lerp(color, colorMax, rng.Value());
        case ParticleColorMode::Gradient:
            return gradient.Evaluate(systemTime01);
        case ParticleColorMode::RandomColor:
            return gradient.Evaluate(rng.Value());
    }
    return color;
}

}  // namespace kl
