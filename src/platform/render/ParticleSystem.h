#pragma once
/// Particle systems: emitted on the CPU from a shape, moved by speed and gravity, coloured over
/// their life, and offered read-only to the renderer, which draws them as camera-facing quads.
/// The simulation runs headless and repeats exactly: each play draws its own seed from the
/// engine's Random.

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Random.h"
#include "platform/render/ParticleGradient.h"

namespace kl {

enum class ParticleSimulationSpace : uint8_t { Local, World };
enum class ParticleShapeType : uint8_t { Cone, Sphere, Box };
enum class ParticleStopBehavior : uint8_t { StopEmitting, StopEmittingAndClear };

struct ParticleBurst {
    float time = 0;  // seconds into each cycle of the system
    ParticleValue count = 30;
    int cycles = 1;          // how many times it repeats in one cycle of the system
    float interval = 0.01f;  // seconds between repeats
    float probability = 1;   // chance of each repeat
};

/// One live particle. Position and velocity are in the system's local space for local
/// simulation, in world space otherwise.
struct Particle {
    Vector3 position{0};
    Vector3 velocity{0};
    float size = 1;
    float rotation = 0;  // degrees about the view axis
    Color startColor = Color::White();
    Color color = Color::White();  // start colour × colour over life, for drawing
    float lifetime = 1;
    float age = 0;
};

class ParticleSystem : public Behaviour {
public:
    // Found by the renderer through the registry, not by scene searches.
    void DeclareImplementations(Implementations& out) override { out.Add<ParticleSystem>(this); }
    struct MainModule {
        float duration = 5;
        bool loop = true;
        float startDelay = 0;
        ParticleValue startLifetime = 5;
        ParticleValue startSpeed = 5;
        ParticleValue startSize = 1;
        ParticleValue startRotation = 0;  // degrees
        ParticleColor startColor;
        float gravityModifier = 0;  // × 9.81 downwards
        ParticleSimulationSpace simulationSpace = ParticleSimulationSpace::Local;
        float simulationSpeed = 1;
        bool playOnAwake = true;
        int maxParticles = 1000;
    };
    struct EmissionModule {
        bool enabled = true;
        float rateOverTime = 10;  // particles per second
        std::vector<ParticleBurst> bursts;
    };
    struct ShapeModule {
        bool enabled = true;
        ParticleShapeType shapeType = ParticleShapeType::Cone;
        float angle = 25;           // cone: degrees of spread from its axis (+Z)
        float radius = 1;           // cone base and sphere
        float radiusThickness = 1;  // 1 fills the volume, 0 emits from its rim or surface
        Vector3 boxSize{1, 1, 1};   // box: emits along +Z from anywhere inside
    };
    struct ColorOverLifetimeModule {
        bool enabled = false;
        Gradient color;
    };

    // Authored settings.
    MainModule main;
    EmissionModule emission;
    ShapeModule shape;
    ColorOverLifetimeModule colorOverLifetime;

    /// Starts emitting from the beginning of the duration; nothing when already playing.
    void Play(bool withChildren = true);
    /// Ends emission; the live particles finish their lives unless asked to clear them.
    void Stop(bool withChildren = true, ParticleStopBehavior behavior = ParticleStopBehavior::StopEmitting);
    /// Removes the live particles; emission goes on.
    void Clear(bool withChildren = true);
    /// Emits `count` particles at once.
    void Emit(int count);

    /// Between Play and Stop, or the end of a non-looping duration once its particles are gone.
    bool IsPlaying() const { return playing_; }
    bool IsEmitting() const { return emitting_; }
    /// Playing, or particles left.
    bool IsAlive() const { return playing_ || !particles_.empty(); }
    int ParticleCount() const { return static_cast<int>(particles_.size()); }
    /// Seconds into the current cycle of the duration.
    float SystemTime() const { return static_cast<float>(time_); }

    // Read by the renderer.
    const std::vector<Particle>& Particles() const { return particles_; }
    /// Particle space to world: the transform for local simulation, identity for world.
    Matrix4x4 ParticleToWorld() const;
    /// Sizes are in particle space: local simulation scales them with the transform.
    float SizeScale() const;

    /// The most particles these settings can have alive at once (emission by rate and bursts; capped
    /// by maxParticles). The list has room for them from Awake and from every Play on.
    int PeakParticleCount() const;
    size_t ParticleCapacity() const { return particles_.capacity(); }
    /// Makes that room now (Awake runs only once the system is first active).
    void Reserve();

    /// One simulation step; called from LateUpdate with the scaled frame time.
    void Simulate(float deltaTime);

    void Awake() override;
    void OnEnable() override;
    void LateUpdate() override;
    /// Effects follow whatever moved them in LateUpdate.
    int ExecutionOrder() const override { return 1000; }

private:
    template <typename Fn>
    void ForSelfAndChildren(bool withChildren, Fn fn);
    void EmitOne();
    void Restart();

    std::vector<Particle> particles_;
    RandomGenerator rng_;
    bool playing_ = false;
    bool emitting_ = false;
    float delayLeft_ = 0;
    double time_ = 0;  // double: frame steps summed in float drift below whole counts
    double rateCarry_ = 0;
    std::vector<int> burstRepeatsDone_;
};

}  // namespace kl
