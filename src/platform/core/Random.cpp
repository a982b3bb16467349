/*
 * Produces numbers, points and rotations from a four-word xorshift state. Every result is built on
 * NextUInt, so the number and order of draws decide all later values. The static Random functions
 * share one generator: the current engine's, or a fallback when there is none.
 */
#include "platform/core/Random.h"

#include "platform/core/Engine.h"

namespace kl {

void RandomGenerator::Seed(uint32_t seed) {
    // Spread the seed over the state (as the Mersenne Twister's initialiser does).
    x_ = seed;
    // The + 1 keeps the state from being all zero, which xorshift could never leave: seed 0 gives
    // y_ = 1 and z_ = 1812433254.
    y_ = 1812433253u * x_ + 1;
    z_ = 1812433253u * y_ + 1;
    w_ = 1812433253u * z_ + 1;
}

uint32_t RandomGenerator::NextUInt() {
    uint32_t t = x_ ^ (x_ << 11);
    x_ = y_;
    y_ = z_;
    z_ = w_;
    w_ = w_ ^ (w_ >> 19) ^ t ^ (t >> 8);
    return w_;
}

float RandomGenerator::Value() {
    // Keeps 23 bits, which a float holds exactly, and divides by the largest such value so that 1
    // can be reached.
    return static_cast<float>(NextUInt() & 0x7FFFFF) / static_cast<float>(0x7FFFFF);
}

float RandomGenerator::Range(float min, float max) {
    return min + (max - min) * Value();
}

int RandomGenerator::Range(int min, int max) {
    // An empty range returns before drawing, so it does not advance the sequence.
    if (max <= min) return min;
    // Subtracting in 64 bits avoids overflow; the full int range gives a span of 4294967295.
    const uint32_t span = static_cast<uint32_t>(static_cast<int64_t>(max) - min);
    // For Range(2, 5) the span is 3, so a draw of 7 gives 2 + 1 = 3.
    return static_cast<int>(min + static_cast<int64_t>(NextUInt() % span));
}

// Draws points in the enclosing cube until one falls inside the sphere, so the number of draws
// varies from call to call.
Vector3 RandomGenerator::InsideUnitSphere() {
    for (;;) {
        const Vector3 p(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}

Vector3 RandomGenerator::OnUnitSphere() {
    for (;;) {
        const Vector3 p = InsideUnitSphere();
        const float m = glm::length(p);
        // Points almost at the centre are drawn again, as their length is too small to divide by.
        if (m > 1e-4f) return p / m;
    }
}

Vector2 RandomGenerator::InsideUnitCircle() {
    for (;;) {
        const Vector2 p(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}

Quaternion RandomGenerator::RotationUniform() {
    // Shoemake's uniform random rotation.
    const float u1 = Value(), u2 = Value() * 2 * Mathf::PI, u3 = Value() * 2 * Mathf::PI;
    const float a = std::sqrt(1 - u1), b = std::sqrt(u1);
    return glm::normalize(Quaternion(b * std::cos(u3), a * std::sin(u2), a * std::cos(u2), b * std::sin(u3)));
}

// Reads the state without advancing it, so taking a hash does not disturb the sequence.
uint64_t RandomGenerator::StateHash() const {
    return (uint64_t(x_) << 32 | y_) ^ ((uint64_t(z_) << 32 | w_) * 0x9E3779B97F4A7C15ull);
}

RandomGenerator& Random::Generator() {
    if (Engine::HasCurrent()) return Engine::Current().Rng();
    static RandomGenerator fallback(0);  // code running outside an engine (tools, unit tests)
    return fallback;
}

void Random::InitState(uint32_t seed) {
    Generator().Seed(seed);
}
float Random::Value() {
    return Generator().Value();
}
float Random::Range(float min, float max) {
    return Generator().Range(min, max);
}
int Random::Range(int min, int max) {
    return Generator().Range(min, max);
}
Vector3 Random::InsideUnitSphere() {
    return Generator().InsideUnitSphere();
}
Vector3 Random::OnUnitSphere() {
    return Generator().OnUnitSphere();
}
Vector2 Random::InsideUnitCircle() {
    return Generator().InsideUnitCircle();
}
Quaternion Random::RotationUniform() {
    return Generator().RotationUniform();
}

}  // namespace kl
