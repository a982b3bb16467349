#include <gtest/gtest.h>

#include <cmath>

#include "platform/tween/Ease.h"

namespace kl {
namespace {

struct EaseCase {
    Ease ease;
    float t;
    float expected;
};

// Values worked out by hand from the curves' definitions.
const EaseCase kCases[] = {
    {Ease::Linear, 0.3f, 0.3f},
    {Ease::InSine, 0.5f, 1 - std::sqrt(0.5f)},
    {Ease::OutSine, 0.5f, std::sqrt(0.5f)},
    {Ease::InOutSine, 0.25f, (1 - std::sqrt(0.5f)) / 2},
    {Ease::InQuad, 0.5f, 0.25f},
    {Ease::OutQuad, 0.5f, 0.75f},
    {Ease::InOutQuad, 0.25f, 0.125f},
    {Ease::InOutQuad, 0.75f, 0.875f},
    {Ease::InCubic, 0.5f, 0.125f},
    {Ease::OutCubic, 0.5f, 0.875f},
    {Ease::InOutCubic, 0.25f, 0.0625f},
    {Ease::InQuart, 0.5f, 0.0625f},
    {Ease::OutQuart, 0.5f, 0.9375f},
    {Ease::InOutQuart, 0.25f, 0.03125f},
    {Ease::InQuint, 0.5f, 0.03125f},
    {Ease::OutQuint, 0.5f, 0.96875f},
    {Ease::InOutQuint, 0.25f, 0.015625f},
    {Ease::InExpo, 0.5f, 0.03125f},
    {Ease::OutExpo, 0.5f, 0.96875f},
    {Ease::InOutExpo, 0.25f, 0.015625f},
    {Ease::InCirc, 0.5f, 1 - std::sqrt(0.75f)},
    {Ease::OutCirc, 0.5f, std::sqrt(0.75f)},
    {Ease::InBack, 0.5f, 2.70158f * 0.125f - 1.70158f * 0.25f},
    {Ease::OutBack, 0.5f, 1 - (2.70158f * 0.125f - 1.70158f * 0.25f)},
    {Ease::InElastic, 0.5f, -0.015625f},
    {Ease::OutElastic, 0.5f, 1.015625f},
    {Ease::OutBounce, 0.5f, 0.765625f},
    {Ease::InBounce, 0.5f, 0.234375f},
    {Ease::OutBounce, 1 / 2.75f, 1.0f},
};

TEST(Ease, KnownValues) {
    for (const auto& c : kCases)
        EXPECT_NEAR(Eases::Evaluate(c.ease, c.t), c.expected, 1e-5f) << Eases::Name(c.ease) << " at " << c.t;
}

TEST(Ease, EveryCurveRunsFromZeroToOneAndMirrorsItsPair) {
    for (int i = static_cast<int>(Ease::Linear); i < static_cast<int>(Ease::Count); ++i) {
        const auto e = static_cast<Ease>(i);
        EXPECT_EQ(Eases::Evaluate(e, 0), 0.0f) << Eases::Name(e);
        EXPECT_EQ(Eases::Evaluate(e, 1), 1.0f) << Eases::Name(e);
        EXPECT_EQ(Eases::Evaluate(e, -2), 0.0f) << Eases::Name(e);
        EXPECT_EQ(Eases::Evaluate(e, 3), 1.0f) << Eases::Name(e);
    }
    // In/Out/InOut triples: Out(t) = 1 - In(1 - t), and InOut passes the middle at one half.
    for (int i = static_cast<int>(Ease::InSine); i < static_cast<int>(Ease::Count); i += 3) {
        const auto in = static_cast<Ease>(i), out = static_cast<Ease>(i + 1),
                   inOut = static_cast<Ease>(i + 2);
        for (float t : {0.1f, 0.3f, 0.6f, 0.9f})
            EXPECT_NEAR(Eases::Evaluate(out, t), 1 - Eases::Evaluate(in, 1 - t), 1e-5f) << Eases::Name(out);
        EXPECT_NEAR(Eases::Evaluate(inOut, 0.5f), 0.5f, 1e-5f) << Eases::Name(inOut);
    }
}

TEST(Ease, UnsetTakesTheLibraryDefault) {
    EXPECT_EQ(Eases::Default(), Ease::OutQuad);
    EXPECT_FLOAT_EQ(Eases::Evaluate(Ease::Unset, 0.5f), 0.75f);
    Eases::SetDefault(Ease::Linear);
    EXPECT_FLOAT_EQ(Eases::Evaluate(Ease::Unset, 0.5f), 0.5f);
    Eases::SetDefault(Ease::OutQuad);
}

}  // namespace
}  // namespace kl
