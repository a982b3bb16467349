/*
 * Runs particle systems and trails inside a live Engine, one frame at a time, and checks what is
 * alive, where it is and how it looks. A test builds its Engine first, sets up an inactive object
 * through MakeSystem, then activates it and starts it with Play or play on awake. The expected
 * counts follow from a step of 1/60 s a frame, so 60 frames at the default 10 per second give 10
 * particles. The trail test needs no such setup and moves its object by hand between frames.
 */
#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/TrailRenderer.h"

namespace kl {
namespace {

// A system on an inactive object, so that its settings are in place before play on awake.
ParticleSystem* MakeSystem(const char* name, Transform* parent = nullptr) {
    GameObject* go = parent ? GameObject::Create(name, parent) : GameObject::Create(name);
    go->SetActive(false);
    auto* ps = go->AddComponent<ParticleSystem>();
    // Activating the object then leaves the system idle until a test calls Play. The first test
    // turns this back on to check the automatic start.
    ps->main.playOnAwake = false;
    return ps;
}

TEST(ParticleSystem, RateEmitsOverTimeAndStopClearAndPlayControlIt) {
    Engine engine;
    ParticleSystem* ps = MakeSystem("Speed");
    ps->main.playOnAwake = true;
    ps->GetGameObject()->SetActive(true);
    EXPECT_TRUE(ps->IsPlaying());
    engine.RunFrames(60);  // 10 per second, 5 s lives
    EXPECT_EQ(ps->ParticleCount(), 10);

    // A plain Stop ends emission only. The system is no longer playing but stays alive as long as
    // it has particles.
    ps->Stop();
    EXPECT_FALSE(ps->IsPlaying());
    EXPECT_TRUE(ps->IsAlive());
    engine.RunFrames(60);
    EXPECT_EQ(ps->ParticleCount(), 10);  // no new ones; the old ones live on
    // Together with the 60 frames above this makes 300 frames, or 5 s, since Stop, so even the
    // youngest particle has used up its life.
    engine.RunFrames(240);
    EXPECT_EQ(ps->ParticleCount(), 0);
    EXPECT_FALSE(ps->IsAlive());

    ps->Play();
    engine.RunFrames(30);
    EXPECT_EQ(ps->ParticleCount(), 5);
    ps->Clear();
    EXPECT_EQ(ps->ParticleCount(), 0);
    engine.RunFrames(30);
    EXPECT_EQ(ps->ParticleCount(), 5);  // clearing does not stop emission
    ps->Stop(true, ParticleStopBehavior::StopEmittingAndClear);
    engine.RunFrames(30);
    EXPECT_EQ(ps->ParticleCount(), 0);
    EXPECT_FALSE(ps->IsAlive());
}

TEST(ParticleSystem, BurstsFireOncePerCycleAndANonLoopingSystemEnds) {
    Engine engine;
    ParticleSystem* ps = MakeSystem("Ring");
    ps->main.duration = 1;
    // Lives of 10 s outlast the 61 frames of the first part, so the count only grows and each rise
    // can be traced to one burst.
    ps->main.startLifetime = 10;
    ps->emission.rateOverTime = 0;
    // The second burst fires 3 particles at 0.5 s and again 0.25 s later. The third would add 100
    // at 0.2 s, but its last value of 0 keeps it from firing, so no count below includes it.
    ps->emission.bursts = {{0, 5}, {0.5f, 3, 2, 0.25f}, {0.2f, 100, 1, 0.01f, 0}};
    ps->GetGameObject()->SetActive(true);
    ps->Play();
    engine.Frame();
    EXPECT_EQ(ps->ParticleCount(), 5);
    engine.RunFrames(30);  // 0.52 s
    EXPECT_EQ(ps->ParticleCount(), 8);
    engine.RunFrames(15);  // 0.77 s: the repeat
    EXPECT_EQ(ps->ParticleCount(), 11);
    // 1 + 30 + 15 + 15 = 61 frames is just past the 1 s duration, so 11 + 5 = 16.
    engine.RunFrames(15);  // the next cycle fires the time-0 burst again
    EXPECT_EQ(ps->ParticleCount(), 16);

    // The 16 particles still have about 9 s to live and would keep the count up, so they are
    // cleared before the one-shot run.
    ps->Stop(true, ParticleStopBehavior::StopEmittingAndClear);
    ps->main.loop = false;
    ps->main.startLifetime = 0.5f;
    ps->Play();
    // The last burst comes at 0.75 s and its particles live 0.5 s, so all is over by about 1.25 s,
    // well within these 2 s.
    engine.RunFrames(120);
    EXPECT_EQ(ps->ParticleCount(), 0);
    EXPECT_FALSE(ps->IsPlaying());  // duration over and its particles gone
}

// Room for the peak is made before play, so an effect never grows its list while it plays: the
// peak bound holds for rate, bursts over overlapping cycles, ranged values and the particle cap.
TEST(ParticleSystem, TheListHasRoomForThePeakBeforeItPlays) {
    struct Case {
        const char* name;
        float rate;
        ParticleValue lifetime;
        float duration;
        bool loop;
        std::vector<ParticleBurst> bursts;
        int maxParticles;
    };
    // The rows stress different parts of the bound. With a ranged life the longest value counts:
    // 25 per second for up to 3 s is 75. A life of 2.5 s over 1 s cycles keeps particles of
    // several cycles alive together. A duration of 0.01 s is shorter than one frame, so more than
    // one cycle passes in each.
    const Case cases[] = {
        {"rate", 30, 2, 5, true, {}, 1000},
        {"ranged life", 25, {0.5f, 3}, 1, true, {}, 1000},
        {"bursts over cycles", 0, 2.5f, 1, true, {{0, 12}, {0.3f, {4, 9}, 3, 0.1f}}, 1000},
        {"one shot", 5, 1, 0.5f, false, {{0, 40}}, 1000},
        {"capped", 500, 4, 5, true, {{0, 100}}, 60},
        {"short duration", 10, 1, 0.01f, true, {{0, 2}}, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine engine;
        ParticleSystem* ps = MakeSystem(c.name);
        ps->emission.rateOverTime = c.rate;
        ps->main.startLifetime = c.lifetime;
        ps->main.duration = c.duration;
        ps->main.loop = c.loop;
        ps->emission.bursts = c.bursts;
        ps->main.maxParticles = c.maxParticles;
        ps->Reserve();
        // Read after Reserve and before play, so the equality check at the end shows that the list
        // never grew.
        const size_t room = ps->ParticleCapacity();
        EXPECT_GE(room, static_cast<size_t>(ps->PeakParticleCount()));
        ps->GetGameObject()->SetActive(true);
        ps->Play();
        int most = 0;
        // 600 frames are 10 s, longer than the longest life and duration in the table, so looping
        // cases get past their build-up.
        for (int f = 0; f < 600; ++f) {
            engine.Frame();
            most = std::max(most, ps->ParticleCount());
        }
        // Without this a case that emitted nothing would pass the upper bound.
        EXPECT_GT(most, 0);
        EXPECT_LE(most, ps->PeakParticleCount());
        EXPECT_EQ(ps->ParticleCapacity(), room);
    }
}

TEST(ParticleSystem, PlayAndStopReachChildrenOnRequest) {
    Engine engine;
    ParticleSystem* parent = MakeSystem("Reach");
    ParticleSystem* child = MakeSystem("Sparks", parent->GetTransform());
    parent->GetGameObject()->SetActive(true);
    // MakeSystem made both objects inactive, so the child needs its own activation.
    child->GetGameObject()->SetActive(true);
    parent->Play(false);
    EXPECT_FALSE(child->IsPlaying());
    parent->Play();
    EXPECT_TRUE(child->IsPlaying());
    engine.RunFrames(60);
    EXPECT_EQ(child->ParticleCount(), 10);
    // No frame runs between the two stops, so the child's count can change only through the call
    // itself.
    parent->Stop(false, ParticleStopBehavior::StopEmittingAndClear);
    EXPECT_EQ(child->ParticleCount(), 10);
    parent->Stop(true, ParticleStopBehavior::StopEmittingAndClear);
    EXPECT_EQ(child->ParticleCount(), 0);
    EXPECT_FALSE(child->IsPlaying());
}

TEST(ParticleSystem, ParticlesMoveInTheirSimulationSpaceAndColourOverLife) {
    Engine engine;
    ParticleSystem* ps = MakeSystem("Jet");
    ps->GetTransform()->SetPosition({1, 0, 0});
    ps->main.startSpeed = 2;
    ps->main.startLifetime = 2;
    ps->main.startColor = Color::Red();
    ps->main.simulationSpace = ParticleSimulationSpace::World;
    // A cone with no angle and no radius is a single line, which makes the expected position
    // exact.
    ps->shape.angle = 0;
    ps->shape.radius = 0;
    ps->emission.rateOverTime = 0;
    ps->colorOverLifetime.enabled = true;
    ps->colorOverLifetime.color.SetKeys({{Color::White(), 0}, {Color::Black(), 1}}, {{1, 0}, {0, 1}});
    ps->GetGameObject()->SetActive(true);
    ps->Play();
    ps->Emit(1);
    engine.RunFrames(60);
    ASSERT_EQ(ps->ParticleCount(), 1);
    const Particle& p = ps->Particles()[0];
    EXPECT_NEAR(p.position.z, 2.0f, 1e-3f);  // along the cone's axis
    EXPECT_NEAR(p.position.x, 1.0f, 1e-4f);
    EXPECT_NEAR(p.color.r, 0.5f, 1e-3f);  // red, halfway to black and transparent
    EXPECT_NEAR(p.color.a, 0.5f, 1e-3f);

    // World particles stay where they are when the emitter moves; local ones go with it.
    ps->GetTransform()->SetPosition({5, 0, 0});
    engine.Frame();
    EXPECT_NEAR(ps->Particles()[0].position.x, 1.0f, 1e-4f);
    ps->main.simulationSpace = ParticleSimulationSpace::Local;
    ps->main.gravityModifier = 1;
    // Removes the particle made in world space, so that index 0 below is one emitted under the
    // local setting.
    ps->Clear();
    ps->Emit(1);
    engine.RunFrames(30);
    const Vector3 world = MultiplyPoint(ps->ParticleToWorld(), ps->Particles()[0].position);
    EXPECT_NEAR(world.x, 5.0f, 1e-4f);
    // 30 frames are 0.5 s of gravity. The start speed runs along z and adds nothing to y.
    EXPECT_NEAR(ps->Particles()[0].velocity.y, -9.81f * 0.5f, 1e-3f);
}

TEST(ParticleSystem, SameSeedGivesSameParticles) {
    // Each run has its own Engine with the same seed. The lambda returns the particle list by
    // value, so it outlives that Engine.
    auto run = [] {
        Engine engine(EngineConfig{.seed = 7});
        ParticleSystem* ps = MakeSystem("Splash");
        ps->shape.shapeType = ParticleShapeType::Sphere;
        ps->main.startSpeed = {1, 3};
        ps->main.startSize = {0.1f, 0.4f};
        ps->emission.bursts = {{0, 20}};
        ps->GetGameObject()->SetActive(true);
        ps->Play();
        engine.RunFrames(20);
        return ps->Particles();
    };
    const auto a = run(), b = run();
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GT(a.size(), 20u);
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].position, b[i].position);
        EXPECT_EQ(a[i].size, b[i].size);
    }
    // Guards against a run whose particles are all alike, which would make the comparison above
    // say little.
    EXPECT_NE(a[0].position, a[1].position);
}

TEST(TrailRenderer, PointsAgeOutAndClear) {
    Engine engine;
    auto* trail = GameObject::Create("Ball")->AddComponent<TrailRenderer>();
    trail->time = 0.5f;
    trail->startWidth = 1;
    trail->endWidth = 0;
    Transform* t = trail->GetTransform();
    for (int i = 0; i < 20; ++i) {
        t->Translate({0, 0, 0.5f});
        engine.Frame();
    }
    EXPECT_EQ(trail->PositionCount(), 20);
    engine.RunFrames(10);  // standing still lays no new points
    EXPECT_EQ(trail->PositionCount(), 20);
    // Frame 31: the point laid on frame 1 is now 30 frames old, which is the 0.5 s limit.
    engine.Frame();
    EXPECT_LT(trail->PositionCount(), 20);  // the oldest are past half a second
    const auto vertices = trail->Vertices();
    EXPECT_GT(vertices.front().width, 0.0f);
    // Vertices run from oldest to newest, and width falls with age from startWidth to endWidth.
    EXPECT_LT(vertices.front().width, vertices.back().width);
    EXPECT_NEAR(vertices.back().width, 1.0f - (11.0f / 60) / 0.5f, 1e-3f);  // newest point, 11 frames old

    trail->Clear();
    EXPECT_EQ(trail->PositionCount(), 0);
    trail->emitting = false;
    t->Translate({0, 0, 1});
    engine.RunFrames(5);
    EXPECT_EQ(trail->PositionCount(), 0);
    trail->emitting = true;
    // A trail with no points lays one even when standing still, and that one remains although 40
    // frames exceed the 0.5 s limit.
    engine.RunFrames(40);
    EXPECT_EQ(trail->PositionCount(), 1);
}

}  // namespace
}  // namespace kl
