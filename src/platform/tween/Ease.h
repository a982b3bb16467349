#pragma once
/// The standard easing curves: t in 0..1 maps to progress, 0 at t = 0 and 1 at t = 1 (Back and
/// Elastic overshoot in between).

#include <cstdint>
#include <string_view>

namespace kl {

enum class Ease : uint8_t {
    Unset,  // take the library-wide default (OutQuad unless changed)
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InOutElastic,
    InBounce,
    OutBounce,
    InOutBounce,
    Count
};

namespace Eases {
/// Progress of the curve at t (clamped to 0..1). Unset evaluates the default ease.
float Evaluate(Ease ease, float t);
/// The ease a tween gets when none is set.
Ease Default();
void SetDefault(Ease ease);
std::string_view Name(Ease ease);
}  // namespace Eases

}  // namespace kl
