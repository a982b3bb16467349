/*
 * Emits, moves and retires particles on the CPU. Play resets the clock, emission counters and
 * random seed through Restart; each LateUpdate then calls Simulate, which ages the existing
 * particles, drops the expired ones and turns the elapsed time into rate and burst emission
 * through EmitOne. The playing and emitting flags are separate, because a finished system still
 * has particles to simulate. The simulation space decides whether the transform is applied at
 * birth or when the particles are drawn.
 */
#include "platform/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"

namespace kl {

namespace {
constexpr float kGravity = 9.81f;
constexpr float kShortestDuration = 0.05f;  // a zero duration would loop forever in one step

float LargestScale(const Transform* t) {
    const Vector3 s = glm::abs(t->LossyScale());
    return std::max(s.x, std::max(s.y, s.z));
}
}  // namespace

template <typename Fn>
void ParticleSystem::ForSelfAndChildren(bool withChildren, Fn fn) {
    if (!withChildren) {
        fn(*this);
        return;
    }
    // One list kept between calls, so playing or stopping an effect allocates nothing once it has
    // been this large. Taken out while in use: a nested call starts a list of its own.
    static std::vector<ParticleSystem*> spare;
    std::vector<ParticleSystem*> list = std::move(spare);
    list.clear();
    GetGameObject()->GetComponentsInChildren<ParticleSystem>(list, true);
    for (ParticleSystem* ps : list) fn(*ps);
    // A nested call may have stored a list of its own by now, so the roomier one is kept; old
    // pointers in it are cleared before the next use.
    if (list.capacity() > spare.capacity()) spare = std::move(list);
}

int ParticleSystem::PeakParticleCount() const {
    if (!emission.enabled) return 0;
    const float life = std::max(1e-3f, std::max(main.startLifetime.min, main.startLifetime.max));
    const double duration = std::max(kShortestDuration, main.duration);
    // What the rate emits over one longest life (with the carried fraction), and every burst of the
    // cycles that one life can overlap.
    double peak = static_cast<double>(std::max(0.0f, emission.rateOverTime)) * life + 2;
    // A looping system with 5 s life and duration counts ceil(1) + 1 = 2 cycles, so a single burst
    // of 30 adds 60 to the rate's 10 × 5 + 2 = 52, giving 112. Direct Emit calls are not counted.
    const double cycles = main.loop ? std::ceil(life / duration) + 1 : 1;
    for (const ParticleBurst& b : emission.bursts) {
        const double count = std::max(0.0f, std::round(std::max(b.count.min, b.count.max)));
        peak += count * std::max(0, b.cycles) * cycles;
    }
    return static_cast<int>(std::min(peak, static_cast<double>(std::max(0, main.maxParticles))));
}

void ParticleSystem::Reserve() {
    particles_.reserve(static_cast<size_t>(PeakParticleCount()));
    burstRepeatsDone_.reserve(emission.bursts.size());
}

// Leaves live particles from an earlier play in place. The seed comes from the shared generator,
// so the order in which systems start decides which seed each one gets.
void ParticleSystem::Restart() {
    playing_ = emitting_ = true;
    time_ = 0;
    delayLeft_ = std::max(0.0f, main.startDelay);
    rateCarry_ = 0;
    Reserve();
    burstRepeatsDone_.assign(emission.bursts.size(), 0);
    rng_.Seed(Random::Generator().NextUInt());
}

void ParticleSystem::Play(bool withChildren) {
    ForSelfAndChildren(withChildren, [](ParticleSystem& ps) {
        if (!ps.playing_) ps.Restart();
    });
}

// IsPlaying turns false at once, but Simulate goes on moving leftover particles, and a later Play
// restarts with them still alive.
void ParticleSystem::Stop(bool withChildren, ParticleStopBehavior behavior) {
    ForSelfAndChildren(withChildren, [behavior](ParticleSystem& ps) {
        ps.playing_ = ps.emitting_ = false;
        if (behavior == ParticleStopBehavior::StopEmittingAndClear) ps.particles_.clear();
    });
}

void ParticleSystem::Clear(bool withChildren) {
    ForSelfAndChildren(withChildren, [](ParticleSystem& ps) { ps.particles_.clear(); });
}

void ParticleSystem::Emit(int count) {
    for (int i = 0; i < count; ++i) EmitOne();
}

void ParticleSystem::EmitOne() {
    if (static_cast<int>(particles_.size()) >= main.maxParticles) return;
    Vector3 position{0}, direction{0, 0, 1};
    if (shape.enabled) {
        const float thickness = Mathf::Clamp01(shape.radiusThickness);
        switch (shape.shapeType) {
            case ParticleShapeType::Cone: {
                const Vector2 c = rng_.InsideUnitCircle();
                const float length = glm::length(c);
                const Vector2 around = length > 1e-5f ? c / length : Vector2(1, 0);
                // Thickness 0 puts every particle on the rim; the tilt grows towards the rim.
                const float r01 = Mathf::LerpUnclamped(1.0f, length, thickness);
                // With thickness 1, angle 25 and a point halfway out, r01 is 0.5: the particle
                // starts at half the radius and leans 12.5 degrees.
                const float tilt = shape.angle * r01 * Mathf::Deg2Rad;
                position = Vector3(around * (r01 * shape.radius), 0);
                direction = Vector3(around * std::sin(tilt), std::cos(tilt));
                break;
            }
            case ParticleShapeType::Sphere: {
                const Vector3 d = rng_.OnUnitSphere();
                // The cube root spreads points evenly through the volume: a draw of 0.125 lands at
                // half the radius, which encloses an eighth of the sphere.
                const float r01 = Mathf::LerpUnclamped(1.0f, std::cbrt(rng_.Value()), thickness);
                position = d * (r01 * shape.radius);
                direction = d;
                break;
            }
            case ParticleShapeType::Box:
                position =
                    Vector3(rng_.Range(-0.5f, 0.5f), rng_.Range(-0.5f, 0.5f), rng_.Range(-0.5f, 0.5f)) *
                    shape.boxSize;
                break;
        }
    }

    Particle p;
    // Draws follow a fixed order, and a value with equal ends draws nothing; reordering these
    // lines changes what a given seed produces.
    p.velocity = direction * main.startSpeed.Sample(rng_);
    p.position = position;
    p.size = main.startSize.Sample(rng_);
    p.rotation = main.startRotation.Sample(rng_);
    p.lifetime = std::max(1e-3f, main.startLifetime.Sample(rng_));
    const float duration = std::max(kShortestDuration, main.duration);
    // Within Simulate, time_ has already moved to the end of the step and can pass the duration,
    // hence the clamp.
    p.startColor = main.startColor.Sample(rng_, Mathf::Clamp01(static_cast<float>(time_ / duration)));
    p.color = colorOverLifetime.enabled ? p.startColor * colorOverLifetime.color.Evaluate(0) : p.startColor;
    if (main.simulationSpace == ParticleSimulationSpace::World) {
        // World particles keep the emitter's scale from the moment they leave it.
        const Transform* t = GetTransform();
        p.position = t->TransformPoint(p.position);
        p.velocity = t->TransformVector(p.velocity);
        p.size *= LargestScale(t);
    }
    particles_.push_back(p);
}

Matrix4x4 ParticleSystem::ParticleToWorld() const {
    return main.simulationSpace == ParticleSimulationSpace::Local ? GetTransform()->LocalToWorldMatrix()
                                                                  : Matrix4x4(1.0f);
}

// World particles took the scale in EmitOne, so scaling them again here would apply it twice.
float ParticleSystem::SizeScale() const {
    return main.simulationSpace == ParticleSimulationSpace::Local ? LargestScale(GetTransform()) : 1.0f;
}

void ParticleSystem::Simulate(float deltaTime) {
    const float dt = deltaTime * main.simulationSpeed;
    if (!(dt > 0)) return;

    // Existing particles age and move first; the ones born below start next step.
    Vector3 gravity(0, -kGravity * main.gravityModifier, 0);
    // Local particles are drawn through the transform, so gravity goes through its inverse to stay
    // world-down: at scale 2 it becomes 4.905 locally and shows as 9.81. A flattened transform has
    // no inverse and gets no gravity.
    if (main.simulationSpace == ParticleSimulationSpace::Local && main.gravityModifier != 0) {
        const glm::mat3 m(GetTransform()->LocalToWorldMatrix());
        const float det = glm::determinant(m);
        gravity = std::fabs(det) > 1e-12f ? glm::inverse(m) * gravity : Vector3(0);
    }
    for (Particle& p : particles_) {
        p.age += dt;
        p.velocity += gravity * dt;
        p.position += p.velocity * dt;
        p.color = colorOverLifetime.enabled
                      ? p.startColor * colorOverLifetime.color.Evaluate(p.age / p.lifetime)
                      : p.startColor;
    }
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });

    if (emitting_) {
        double step = dt;
        // Only the part of the step after the delay counts: 0.01 s left and a 0.016 s step leave
        // 0.006 s to emit in.
        if (delayLeft_ > 0) {
            delayLeft_ -= dt;
            step = delayLeft_ < 0 ? -delayLeft_ : 0;
            delayLeft_ = std::max(0.0f, delayLeft_);
        }
        const double duration = std::max(kShortestDuration, main.duration);
        double from = time_;
        time_ += step;
        // Each pass covers one cycle's share, and the loop leaves by break. With duration 1, time
        // 0.9 and a step of 0.3, the passes run from 0.9 to 1.0 and from 0 to 0.2.
        while (step > 0) {
            const double to = std::min(time_, duration);
            if (emission.enabled) {
                rateCarry_ += static_cast<double>(std::max(0.0f, emission.rateOverTime)) * (to - from);
                // The small offset lets a sum such as 0.9999999 count as one; the carry then dips
                // just below zero and evens out later.
                const int count = static_cast<int>(std::floor(rateCarry_ + 1e-6));
                rateCarry_ -= count;
                Emit(count);
                burstRepeatsDone_.resize(emission.bursts.size(), 0);
                for (size_t b = 0; b < emission.bursts.size(); ++b) {
                    const ParticleBurst& burst = emission.bursts[b];
                    int& done = burstRepeatsDone_[b];
                    while (done < burst.cycles &&
                           burst.time + done * std::max(0.0f, burst.interval) <= to + 1e-6f) {
                        // Counted before the chance is drawn, so a failed repeat is spent and not
                        // tried again next step.
                        ++done;
                        if (burst.probability >= 1 || rng_.Value() < burst.probability)
                            Emit(static_cast<int>(std::lround(burst.count.Sample(rng_))));
                    }
                }
            }
            if (time_ < duration) break;
            if (!main.loop) {
                emitting_ = false;
                time_ = duration;
                break;
            }
            // The next cycle begins: bursts fire again.
            time_ -= duration;
            from = 0;
            std::fill(burstRepeatsDone_.begin(), burstRepeatsDone_.end(), 0);
        }
    }
    // A finished non-looping system stops playing once its last particle is gone.
    if (playing_ && !emitting_ && particles_.empty()) playing_ = false;
}

void ParticleSystem::Awake() {
    // Room for the most particles it can have, so an effect that first plays in the middle of a
    // level does not grow its list there.
    Reserve();
}

// Children are left to their own OnEnable. A system disabled while playing keeps its flag, so
// enabling it again resumes instead of restarting.
void ParticleSystem::OnEnable() {
    if (main.playOnAwake && !playing_) Play(false);
}

void ParticleSystem::LateUpdate() {
    Simulate(Time::DeltaTime());
}

}  // namespace kl
