#pragma once
/// Colour gradients and the random-or-constant values that particle settings are made of.

#include <vector>

#include "platform/core/Random.h"
#include "platform/math/Math.h"

namespace kl {

struct GradientColorKey {
    Color color = Color::White();
    float time = 0;  // 0..1
};

struct GradientAlphaKey {
    float alpha = 1;
    float time = 0;  // 0..1
};

enum class GradientMode : uint8_t { Blend, Fixed };

/// Colour over 0..1 from colour keys and alpha keys, kept apart so either can change alone. No
/// keys reads as white.
class Gradient {
public:
    std::vector<GradientColorKey> colorKeys;
    std::vector<GradientAlphaKey> alphaKeys;
    GradientMode mode = GradientMode::Blend;

    Gradient() = default;
    /// Sets the keys; each list is sorted by time.
    void SetKeys(std::vector<GradientColorKey> colors, std::vector<GradientAlphaKey> alphas);
    Color Evaluate(float time) const;
};

/// A particle setting that is a constant or a uniform draw between two constants.
struct ParticleValue {
    float min = 0, max = 0;

    ParticleValue() = default;
    ParticleValue(float constant) : min(constant), max(constant) {}
    ParticleValue(float lo, float hi) : min(lo), max(hi) {}

    float Sample(RandomGenerator& rng) const { return min == max ? min : rng.Range(min, max); }
};

enum class ParticleColorMode : uint8_t {
    Color,        // `color`
    TwoColors,    // a random blend of `color` and `colorMax`
    Gradient,     // `gradient` at the system's time through its duration
    RandomColor,  // `gradient` at a random point
};

/// A particle colour setting: a colour, two colours to pick between, or a gradient.
struct ParticleColor {
    ParticleColorMode mode = ParticleColorMode::Color;
    Color color = Color::White();
    Color colorMax = Color::White();
    Gradient gradient;

    ParticleColor() = default;
    ParticleColor(const Color& c) : color(c) {}
    ParticleColor(const Gradient& g) : mode(ParticleColorMode::Gradient), gradient(g) {}
    ParticleColor(const Color& a, const Color& b)
        : mode(ParticleColorMode::TwoColors), color(a), colorMax(b) {}

    /// `systemTime01` is how far the system is through its duration.
    Color Sample(RandomGenerator& rng, float systemTime01) const;
};

}  // namespace kl
