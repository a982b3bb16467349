/*
 * Computes easing curves in closed form. Evaluate clamps the time, replaces Unset by the default,
 * answers both ends exactly and picks a formula for what lies between. The default is one
 * process-wide value looked up at each evaluation, so changing it also bends running tweens whose
 * ease is Unset.
 */
#include "platform/tween/Ease.h"

#include <cmath>

#include "platform/math/Math.h"

namespace kl {
namespace {

constexpr float kBack = 1.70158f;
// About 2.595: each half of the in-out curve uses this larger overshoot constant.
constexpr float kBackInOut = kBack * 1.525f;
// Turns 10t into the sine's angle: one swing takes 3 units of 10t, that is 0.3 of the duration.
constexpr float kElastic = 2.0f * Mathf::PI / 3.0f;
// Applied to 20t, so one swing takes 4.5 / 20 = 0.225 of the duration.
constexpr float kElasticInOut = 2.0f * Mathf::PI / 4.5f;

Ease gDefault = Ease::OutQuad;

// Four parabolas, each shifted to its own low point; they meet at height 1 because n equals d
// squared. For t = 0.5 the second applies: t becomes about -0.045 and the result is about 0.766.
float OutBounce(float t) {
    constexpr float n = 7.5625f, d = 2.75f;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

// Plain repeated multiplication for small whole exponents; n = 0 gives 1.
float Pow(float t, int n) {
    float r = 1;
    for (int i = 0; i < n; ++i) r *= t;
    return r;
}

// The power families share one shape: In = t^n, Out mirrors it, InOut joins the two halves.
float PowerIn(float t, int n) {
    return Pow(t, n);
}
float PowerOut(float t, int n) {
    return 1 - Pow(1 - t, n);
}
float PowerInOut(float t, int n) {
    // Both halves give 0.5 at the middle. With n = 2, t = 0.25 gives 2 * 0.0625 = 0.125 and t =
    // 0.75 gives 1 - 0.25 / 2 = 0.875.
    return t < 0.5f ? Pow(2, n - 1) * Pow(t, n) : 1 - Pow(-2 * t + 2, n) / 2;
}

}  // namespace

namespace Eases {

Ease Default() {
    return gDefault;
}
void SetDefault(Ease ease) {
    // Unset cannot be its own default: Evaluate replaces it only once and would then fall through
    // to Linear.
    gDefault = (ease == Ease::Unset || ease >= Ease::Count) ? Ease::OutQuad : ease;
}

float Evaluate(Ease ease, float t) {
    t = Mathf::Clamp01(t);
    if (ease == Ease::Unset) ease = gDefault;
    // The ends are exact for every curve (Expo and Elastic would miss them by a hair).
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    // From here t lies strictly between 0 and 1, which keeps the arguments of the Circ square
    // roots from going negative.
    switch (ease) {
        case Ease::Unset:
        case Ease::Count:
        case Ease::Linear:
            return t;
        case Ease::InSine:
            return 1 - std::cos(t * Mathf::PI / 2);
        case Ease::OutSine:
            return std::sin(t * Mathf::PI / 2);
        case Ease::InOutSine:
            return -(std::cos(Mathf::PI * t) - 1) / 2;
        case Ease::InQuad:
            return PowerIn(t, 2);
        case Ease::OutQuad:
            return PowerOut(t, 2);
        case Ease::InOutQuad:
            return PowerInOut(t, 2);
        case Ease::InCubic:
            return PowerIn(t, 3);
        case Ease::OutCubic:
            return PowerOut(t, 3);
        case Ease::InOutCubic:
            return PowerInOut(t, 3);
        case Ease::InQuart:
            return PowerIn(t, 4);
        case Ease::OutQuart:
            return PowerOut(t, 4);
        case Ease::InOutQuart:
            return PowerInOut(t, 4);
        case Ease::InQuint:
            return PowerIn(t, 5);
        case Ease::OutQuint:
            return PowerOut(t, 5);
        case Ease::InOutQuint:
            return PowerInOut(t, 5);
        case Ease::InExpo:
            return std::pow(2.0f, 10 * t - 10);
        case Ease::OutExpo:
            return 1 - std::pow(2.0f, -10 * t);
        case Ease::InOutExpo:
            return t < 0.5f ? std::pow(2.0f, 20 * t - 10) / 2 : (2 - std::pow(2.0f, -20 * t + 10)) / 2;
        case Ease::InCirc:
            return 1 - std::sqrt(1 - t * t);
        case Ease::OutCirc:
            return std::sqrt(1 - (t - 1) * (t - 1));
        case Ease::InOutCirc:
            return t < 0.5f ? (1 - std::sqrt(1 - 4 * t * t)) / 2
                            : (std::sqrt(1 - (-2 * t + 2) * (-2 * t + 2)) + 1) / 2;
        case Ease::InBack:
            // Dips below 0 before rising: t = 0.5 gives about 0.338 - 0.425 = -0.088. Callers must
            // interpolate without clamping to show it.
            return (kBack + 1) * t * t * t - kBack * t * t;
        case Ease::OutBack: {
            const float u = t - 1;
            return 1 + (kBack + 1) * u * u * u + kBack * u * u;
        }
        case Ease::InOutBack:
            return t < 0.5f
                       ? (4 * t * t * ((kBackInOut + 1) * 2 * t - kBackInOut)) / 2
                       : ((2 * t - 2) * (2 * t - 2) * ((kBackInOut + 1) * (t * 2 - 2) + kBackInOut) + 2) / 2;
        case Ease::InElastic:
            return -std::pow(2.0f, 10 * t - 10) * std::sin((t * 10 - 10.75f) * kElastic);
        case Ease::OutElastic:
            return std::pow(2.0f, -10 * t) * std::sin((t * 10 - 0.75f) * kElastic) + 1;
        case Ease::InOutElastic:
            return t < 0.5f
                       ? -(std::pow(2.0f, 20 * t - 10) * std::sin((20 * t - 11.125f) * kElasticInOut)) / 2
                       : (std::pow(2.0f, -20 * t + 10) * std::sin((20 * t - 11.125f) * kElasticInOut)) / 2 +
                             1;
        case Ease::InBounce:
            // The bounce run backwards and upside down, so the small bounces come first.
            return 1 - OutBounce(1 - t);
        case Ease::OutBounce:
            return OutBounce(t);
        case Ease::InOutBounce:
            // Each half replays the bounce at double speed and half height; both meet at 0.5.
            return t < 0.5f ? (1 - OutBounce(1 - 2 * t)) / 2 : (1 + OutBounce(2 * t - 1)) / 2;
    }
    return t;
}

std::string_view Name(Ease ease) {
    // Indexed by the enum value, so the order must match Ease exactly. Count and anything beyond
    // it read "Unknown".
    static constexpr std::string_view names[] = {
        "Unset",        "Linear",    "InSine",     "OutSine",    "InOutSine", "InQuad",    "OutQuad",
        "InOutQuad",    "InCubic",   "OutCubic",   "InOutCubic", "InQuart",   "OutQuart",  "InOutQuart",
        "InQuint",      "OutQuint",  "InOutQuint", "InExpo",     "OutExpo",   "InOutExpo", "InCirc",
        "OutCirc",      "InOutCirc", "InBack",     "OutBack",    "InOutBack", "InElastic", "OutElastic",
        "InOutElastic", "InBounce",  "OutBounce",  "InOutBounce"};
    const auto i = static_cast<size_t>(ease);
    return i < std::size(names) ? names[i] : "Unknown";
}

}  // namespace Eases
}  // namespace kl
