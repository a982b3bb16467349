// spritegen: draws the game's emoji sprites (content/sprites/emoji_*.png) from circles, arcs and
// hearts, supersampled for smooth edges. The output depends on nothing but this file.
//
//   spritegen OUT_DIR        (writes OUT_DIR/emoji_<name>.png)

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

constexpr int kSize = 96;
// Gives 16 samples per pixel, so coverage along an edge comes in steps of 1/16.
constexpr int kSamples = 4;  // per axis

// Components run from 0 to 1. Colour is stored without alpha multiplied in; Write does that
// weighting while it averages.
struct Rgba {
    float r, g, b, a;
};

// A shape answers whether a point (in -1..1, y up) is inside it.
using Shape = std::function<bool(float x, float y)>;

// A layer's place in its list is its depth, so the order of the push_back calls in main matters.
struct Layer {
    Shape shape;
    Rgba colour;
};

// The shape makers capture by value, because the returned function is called long after their
// arguments are gone.
Shape Disc(float cx, float cy, float r) {
    return [=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}
// Both radii are divisors, so neither may be zero.
Shape Ellipse(float cx, float cy, float rx, float ry) {
    return [=](float x, float y) {
        const float dx = (x - cx) / rx, dy = (y - cy) / ry;
        return dx * dx + dy * dy <= 1;
    };
}
// A band between two radii about a centre, between two angles (radians, 0 along +x).
Shape Arc(float cx, float cy, float r, float width, float from, float to) {
    return [=](float x, float y) {
        const float d = std::hypot(x - cx, y - cy);
        float a = std::atan2(y - cy, x - cx);
        // atan2 gives -pi to pi; this moves the lower half to pi to 2 pi, so straight down is 1.5
        // pi, not -0.5 pi. The limits must therefore lie in 0 to 2 pi with from <= to, and one
        // band cannot cross the +x axis.
        if (a < 0) a += 2 * std::numbers::pi_v<float>;
        return std::abs(d - r) <= width / 2 && a >= from && a <= to;
    };
}
Shape Heart(float cx, float cy, float s) {
    return [=](float x, float y) {
        // Adding 0.25 lowers the curve by a quarter of s: on the centre line the tip is at cy -
        // 1.25 s and the notch at cy + 0.75 s.
        const float u = (x - cx) / s, v = (y - cy) / s + 0.25f;
        const float k = u * u + v * v - 1;
        return k * k * k - u * u * v * v * v <= 0;
    };
}

void Write(const std::filesystem::path& file, const std::vector<Layer>& layers) {
    std::vector<unsigned char> px(size_t(kSize) * kSize * 4);
    for (int j = 0; j < kSize; ++j)
        for (int i = 0; i < kSize; ++i) {
            Rgba sum{0, 0, 0, 0};
            for (int sj = 0; sj < kSamples; ++sj)
                for (int si = 0; si < kSamples; ++si) {
                    // Samples sit at the middle of their sub-cells: the first is 0.125 / 96 * 2 -
                    // 1, about -0.997.
                    const float x = ((i + (si + 0.5f) / kSamples) / kSize) * 2 - 1;
                    // Image rows run downwards while shapes have y up, hence the flip.
                    const float y = 1 - ((j + (sj + 0.5f) / kSamples) / kSize) * 2;
                    Rgba c{0, 0, 0, 0};
                    // A covering layer replaces the colour and alpha outright; nothing is blended
                    // with what lies below.
                    for (const Layer& l : layers)
                        if (l.shape(x, y)) c = l.colour;  // later layers paint over earlier ones
                    // Weighting by alpha keeps empty samples from darkening the rim. With 8 of 16
                    // samples in kOutline, sum.r is 4.4 and sum.a is 8, so red stays 0.55 (byte
                    // 140) while alpha becomes 0.5 (byte 128).
                    sum.r += c.r * c.a;
                    sum.g += c.g * c.a;
                    sum.b += c.b * c.a;
                    sum.a += c.a;
                }
            const float n = kSamples * kSamples;
            unsigned char* p = &px[(size_t(j) * kSize + size_t(i)) * 4];
            const float a = sum.a / n;
            // A pixel that no layer touched has zero alpha, so the test avoids dividing by zero
            // and gives black.
            const auto channel = [&](float v) {
                return static_cast<unsigned char>(
                    std::lround(std::clamp(a > 0 ? v / sum.a : 0.0f, 0.0f, 1.0f) * 255));
            };
            p[0] = channel(sum.r);
            p[1] = channel(sum.g);
            p[2] = channel(sum.b);
            p[3] = static_cast<unsigned char>(std::lround(a * 255));
        }
    if (!stbi_write_png(file.string().c_str(), kSize, kSize, 4, px.data(), kSize * 4))
        std::fprintf(stderr, "spritegen: could not write %s\n", file.string().c_str());
}

constexpr Rgba kOutline{0.55f, 0.33f, 0.05f, 1};
constexpr Rgba kFace{1.0f, 0.82f, 0.22f, 1};
constexpr Rgba kInk{0.27f, 0.16f, 0.05f, 1};
constexpr Rgba kRed{0.94f, 0.26f, 0.33f, 1};
constexpr Rgba kBlue{0.35f, 0.65f, 1.0f, 1};
constexpr Rgba kWhite{1, 1, 1, 1};
constexpr float kPi = std::numbers::pi_v<float>;

// Each call returns a fresh list, so every expression can append its features over the same base.
// The smaller disc leaves an outline 0.08 wide.
std::vector<Layer> Face() {
    return {{Disc(0, 0, 0.92f), kOutline},
            {Disc(0, 0, 0.84f), kFace},
            {Ellipse(-0.3f, 0.5f, 0.28f, 0.14f), {1, 0.92f, 0.6f, 1}}};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: spritegen OUT_DIR\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);

    auto happy = Face();
    happy.push_back({Ellipse(-0.3f, 0.18f, 0.1f, 0.16f), kInk});
    happy.push_back({Ellipse(0.3f, 0.18f, 0.1f, 0.16f), kInk});
    // Angles past pi pick the lower part of the circle, so the middle sits at y -0.45, below the
    // ends: a smile.
    happy.push_back({Arc(0, 0.05f, 0.5f, 0.12f, 1.15f * kPi, 1.85f * kPi), kInk});
    happy.push_back({Ellipse(-0.55f, -0.15f, 0.12f, 0.07f), {1, 0.55f, 0.45f, 1}});
    happy.push_back({Ellipse(0.55f, -0.15f, 0.12f, 0.07f), {1, 0.55f, 0.45f, 1}});
    Write(out / "emoji_happy.png", happy);

    auto love = Face();
    love.push_back({Heart(-0.32f, 0.2f, 0.2f), kRed});
    love.push_back({Heart(0.32f, 0.2f, 0.2f), kRed});
    love.push_back({Ellipse(0, -0.35f, 0.32f, 0.2f), kInk});
    // Must follow the ink ellipse, which would otherwise cover it.
    love.push_back({Ellipse(0, -0.43f, 0.2f, 0.1f), kRed});
    Write(out / "emoji_love.png", love);

    auto sad = Face();
    sad.push_back({Ellipse(-0.3f, 0.15f, 0.1f, 0.14f), kInk});
    sad.push_back({Ellipse(0.3f, 0.15f, 0.1f, 0.14f), kInk});
    // The centre is low and the angles are in the upper half, so the band peaks at y -0.22 and its
    // ends drop: a frown.
    sad.push_back({Arc(0, -0.62f, 0.4f, 0.12f, 0.2f * kPi, 0.8f * kPi), kInk});
    sad.push_back({Ellipse(0.42f, -0.12f, 0.09f, 0.16f), kBlue});
    Write(out / "emoji_sad.png", sad);

    auto shock = Face();
    shock.push_back({Disc(-0.3f, 0.22f, 0.17f), kWhite});
    shock.push_back({Disc(0.3f, 0.22f, 0.17f), kWhite});
    // The pupils come after the whites, or they would be hidden.
    shock.push_back({Disc(-0.3f, 0.2f, 0.08f), kInk});
    shock.push_back({Disc(0.3f, 0.2f, 0.08f), kInk});
    shock.push_back({Ellipse(0, -0.4f, 0.17f, 0.22f), kInk});
    Write(out / "emoji_shock.png", shock);
    return 0;
}
