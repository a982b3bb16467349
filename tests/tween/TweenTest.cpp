#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/tween/Tween.h"
#include "platform/tween/TweenRunner.h"

namespace kl {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

struct TweenFixture : ::testing::Test {
    Engine engine;
    GameObject* go = GameObject::Create("box");
    Transform* tr = go->GetTransform();
};

using TweenTest = TweenFixture;

TEST_F(TweenTest, MovesAlongTheEaseAndCompletesOnceAtTheEnd) {
    int completed = 0;
    Tween t = Tweens::LocalMove(tr, {10, 0, 0}, 1.0f).SetEase(Ease::Linear).OnComplete([&] { ++completed; });
    engine.RunFrames(30);
    EXPECT_NEAR(tr->LocalPosition().x, 5.0f, 1e-3f);
    EXPECT_TRUE(t.IsActive());
    engine.RunFrames(29);
    EXPECT_EQ(completed, 0);
    engine.Frame();  // the 60th frame: one second
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(t.IsActive());
    EXPECT_EQ(tr->LocalPosition(), Vector3(10, 0, 0));
    engine.RunFrames(5);
    EXPECT_EQ(completed, 1);
}

// Tweens advance after Update and routines, before LateUpdate: "after all other updates" sees them.
struct Watcher final : Behaviour {
    Transform* watched = nullptr;
    std::vector<float> inUpdate, inLate;
    void Update() override { inUpdate.push_back(watched->LocalPosition().x); }
    void LateUpdate() override { inLate.push_back(watched->LocalPosition().x); }
};

TEST_F(TweenTest, AdvancesBetweenUpdateAndLateUpdate) {
    auto* w = GameObject::Create("watcher")->AddComponent<Watcher>();
    w->watched = tr;
    engine.Frame();
    Tweens::LocalMove(tr, {6, 0, 0}, 0.05f).SetEase(Ease::Linear);  // three frames
    engine.RunFrames(3);
    ASSERT_EQ(w->inLate.size(), 4u);
    EXPECT_NEAR(w->inLate[1], 2.0f, 1e-3f);
    EXPECT_NEAR(w->inUpdate[2], 2.0f, 1e-3f);  // Update still sees last frame's value
    EXPECT_NEAR(w->inLate[2], 4.0f, 1e-3f);
    EXPECT_EQ(w->inLate[3], 6.0f);
}

TEST_F(TweenTest, DefaultEaseIsOutQuad) {
    Tweens::LocalMove(tr, {4, 0, 0}, 1.0f);
    engine.RunFrames(30);
    EXPECT_NEAR(tr->LocalPosition().x, 3.0f, 1e-3f);  // OutQuad(0.5) = 0.75
}

TEST_F(TweenTest, StartValueIsReadAfterTheDelay) {
    Tween t = Tweens::Scale(tr, 2.0f, 0.5f).SetDelay(0.5f).SetEase(Ease::Linear);
    engine.RunFrames(10);
    tr->SetLocalScale(Vector3(0));  // set while waiting: the tween starts from here
    engine.RunFrames(20);
    EXPECT_NEAR(tr->LocalScale().x, 0.0f, 1e-4f);
    engine.RunFrames(15);
    EXPECT_NEAR(tr->LocalScale().x, 1.0f, 1e-3f);
    engine.RunFrames(15);
    EXPECT_FALSE(t.IsActive());
    EXPECT_EQ(tr->LocalScale(), Vector3(2));
}

TEST_F(TweenTest, KilledTweenNeverCompletesAndCompleteJumpsToTheEnd) {
    int a = 0, b = 0;
    Tween killed = Tweens::LocalMove(tr, {1, 0, 0}, 1.0f).OnComplete([&] { ++a; });
    engine.RunFrames(10);
    killed.Kill();
    const Vector3 where = tr->LocalPosition();
    engine.RunFrames(100);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(tr->LocalPosition(), where);
    EXPECT_FALSE(killed.IsActive());
    killed.Kill(true);  // a dead handle does nothing
    EXPECT_EQ(a, 0);

    float v = 0;
    Tween done = Tweens::To([&] { return v; }, [&](float x) { v = x; }, 7.0f, 1.0f).OnComplete([&] { ++b; });
    done.Complete();
    EXPECT_EQ(b, 1);
    EXPECT_EQ(v, 7.0f);
    EXPECT_FALSE(done.IsActive());
}

TEST_F(TweenTest, KillAllWithAndWithoutCompleting) {
    int completions = 0;
    float f = 0;
    int n = 0;
    Tweens::To([&] { return f; }, [&](float x) { f = x; }, 3.0f, 1.0f).OnComplete([&] { ++completions; });
    Tweens::To([&] { return n; }, [&](int x) { n = x; }, 9, 1.0f).OnComplete([&] { ++completions; });
    engine.RunFrames(3);
    EXPECT_EQ(Tweens::KillAll(true), 2);
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(f, 3.0f);
    EXPECT_EQ(n, 9);

    Tweens::LocalMove(tr, {5, 0, 0}, 1.0f).OnComplete([&] { ++completions; });
    Tweens::ShakeRotation(tr, 1.0f, Vector3(0, 0, 20));
    engine.RunFrames(3);
    EXPECT_EQ(Tweens::KillAll(), 2);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
    engine.RunFrames(100);
    EXPECT_EQ(completions, 2);
}

TEST_F(TweenTest, CallbacksMayKillAndStartTweens) {
    float v = 0;
    Tween second;
    Tween first = Tweens::To([&] { return v; }, [&](float x) { v = x; }, 1.0f, 0.1f).OnComplete([&] {
        // A new tween started by a callback reuses nothing still in use and starts next frame.
        second = Tweens::To([&] { return v; }, [&](float x) { v = x; }, 0.0f, 0.1f).SetEase(Ease::Linear);
    });
    Tween self;
    self = Tweens::LocalMove(tr, {1, 1, 1}, 1.0f).OnUpdate([&] { self.Kill(); });
    engine.RunFrames(6);
    EXPECT_FALSE(first.IsActive());
    EXPECT_TRUE(second.IsActive());
    EXPECT_EQ(v, 1.0f);
    EXPECT_FALSE(self.IsActive());
    engine.RunFrames(6);
    EXPECT_FALSE(second.IsActive());
    EXPECT_EQ(v, 0.0f);
}

TEST_F(TweenTest, TweenOfADestroyedTargetStopsQuietly) {
    int completions = 0;
    Tween onTransform = Tweens::LocalMove(tr, {5, 0, 0}, 1.0f).OnComplete([&] { ++completions; });

    // A getter/setter tween linked to a component that goes away with its object.
    struct Holder {
        float value = 0;
    };
    auto* owner = GameObject::Create("owner");
    auto* box = owner->AddComponent<Behaviour>();
    auto* holder = new Holder;  // freed when the owner goes; the tween must not touch it after
    Ref<Behaviour> boxRef(box);
    Tween linked =
        Tweens::To([holder] { return holder->value; }, [holder](float x) { holder->value = x; }, 1.0f, 1.0f)
            .SetLink(box)
            .OnComplete([&] { ++completions; });
    // Not linked, but its setter checks its reference: the engine's reference error stops it.
    Tween guarded = Tweens::To([] { return 0.0f; },
                               [boxRef](float) {
                                   if (!boxRef) throw MissingReferenceError("gone");
                               },
                               1.0f, 1.0f);
    engine.RunFrames(5);
    Destroy(go);
    Destroy(owner);
    engine.Frame();  // destruction happens at the end of this frame
    delete holder;
    engine.RunFrames(100);
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(onTransform.IsActive());
    EXPECT_FALSE(linked.IsActive());
    EXPECT_FALSE(guarded.IsActive());
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenTest, KillByTarget) {
    auto* other = GameObject::Create("other")->GetTransform();
    Tween a = Tweens::LocalMove(tr, {1, 0, 0}, 1.0f);
    Tween b = Tweens::ShakeScale(tr, 1.0f, Vector3(0.1f));
    Tween c = Tweens::LocalMove(other, {1, 0, 0}, 1.0f);
    EXPECT_EQ(Tweens::Kill(tr), 2);
    EXPECT_FALSE(a.IsActive());
    EXPECT_FALSE(b.IsActive());
    EXPECT_TRUE(c.IsActive());
}

TEST_F(TweenTest, LoopsRestartAndYoyo) {
    float v = 0;
    int completed = 0;
    Tween restart = Tweens::To([&] { return v; }, [&](float x) { v = x; }, 1.0f, 0.5f)
                        .SetEase(Ease::Linear)
                        .SetLoops(3)
                        .OnComplete([&] { ++completed; });
    engine.RunFrames(45);  // 0.75 s: half into the second loop
    EXPECT_EQ(restart.CompletedLoops(), 1);
    EXPECT_NEAR(v, 0.5f, 1e-3f);
    engine.RunFrames(45);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(v, 1.0f);

    float y = 0;
    Tween yoyo = Tweens::To([&] { return y; }, [&](float x) { y = x; }, 2.0f, 0.5f)
                     .SetEase(Ease::Linear)
                     .SetLoops(-1, LoopType::Yoyo);
    engine.RunFrames(45);
    EXPECT_NEAR(y, 1.0f, 1e-3f);  // on the way back
    engine.RunFrames(15);
    EXPECT_NEAR(y, 0.0f, 1e-3f);
    engine.RunFrames(600);
    EXPECT_TRUE(yoyo.IsActive());  // endless loops never complete
}

TEST_F(TweenTest, RotationModes) {
    // Fast: each angle the short way. From 350 to 10 degrees is a 20 degree turn, not 340.
    tr->SetLocalEulerAngles({0, 350, 0});
    Tweens::LocalRotate(tr, {0, 10, 0}, 1.0f).SetEase(Ease::Linear);
    engine.RunFrames(30);
    EXPECT_NEAR(Quat::Angle(tr->LocalRotation(), Quat::Euler(0, 0, 0)), 0.0f, 0.05f);
    engine.RunFrames(30);
    EXPECT_NEAR(Quat::Angle(tr->LocalRotation(), Quat::Euler(0, 10, 0)), 0.0f, 0.05f);

    // Beyond 360: the target is taken literally, so 0 to 360 is a full turn.
    tr->SetLocalRotation(Quat::identity);
    Tweens::LocalRotate(tr, {0, 360, 0}, 1.0f, RotateMode::FastBeyond360).SetEase(Ease::Linear);
    engine.RunFrames(30);
    EXPECT_NEAR(Quat::Angle(tr->LocalRotation(), Quat::Euler(0, 180, 0)), 0.0f, 0.05f);
    engine.RunFrames(30);

    // Shortest: the great arc; halfway to a 90 degree turn about x is 45 degrees about x.
    tr->SetRotation(Quat::identity);
    Tweens::Rotate(tr, {90, 0, 0}, 1.0f, RotateMode::Shortest).SetEase(Ease::Linear);
    engine.RunFrames(30);
    EXPECT_NEAR(Quat::Angle(tr->Rotation(), Quat::Euler(45, 0, 0)), 0.0f, 0.05f);
}

TEST_F(TweenTest, ShakeReturnsToItsStartAndStaysWithinStrength) {
    tr->SetLocalPosition({1, 2, 3});
    Tweens::ShakePosition(tr, 0.5f, Vector3(0.5f), 20, 90, true);
    float furthest = 0;
    for (int i = 0; i < 29; ++i) {
        engine.Frame();
        furthest = std::max(furthest, Vec3::Distance(tr->LocalPosition(), {1, 2, 3}));
    }
    EXPECT_GT(furthest, 0.05f);
    EXPECT_LE(furthest, 0.5f * std::sqrt(3.0f) + 1e-4f);
    engine.Frame();
    EXPECT_EQ(tr->LocalPosition(), Vector3(1, 2, 3));
}

TEST_F(TweenTest, IntLongColourAndAlphaValues) {
    int i = 0;
    int64_t big = 0;
    Color c = Color::Black();
    Color faded = Color(0.2f, 0.4f, 0.6f, 1);
    Tweens::To([&] { return i; }, [&](int x) { i = x; }, 100, 1.0f).SetEase(Ease::Linear);
    Tweens::To([&] { return big; }, [&](int64_t x) { big = x; }, int64_t(6'000'000'000), 1.0f)
        .SetEase(Ease::Linear);
    Tweens::To([&] { return c; }, [&](Color x) { c = x; }, Color::White(), 1.0f).SetEase(Ease::Linear);
    Tweens::ToAlpha([&] { return faded; }, [&](Color x) { faded = x; }, 0.0f, 1.0f).SetEase(Ease::Linear);
    engine.RunFrames(30);
    EXPECT_EQ(i, 50);
    EXPECT_NEAR(static_cast<double>(big), 3e9, 2e5);
    EXPECT_NEAR(c.g, 0.5f, 1e-3f);
    EXPECT_NEAR(faded.a, 0.5f, 1e-3f);
    faded.r = 0.9f;  // changed by someone else mid-fade: kept
    engine.RunFrames(30);
    EXPECT_EQ(i, 100);
    EXPECT_EQ(big, 6'000'000'000);
    EXPECT_EQ(c, Color::White());
    EXPECT_EQ(faded, Color(0.9f, 0.4f, 0.6f, 0));
}

TEST_F(TweenTest, GameTimeOrRealTime) {
    float game = 0, real = 0;
    Tweens::To([&] { return game; }, [&](float x) { game = x; }, 1.0f, 1.0f).SetEase(Ease::Linear);
    Tweens::To([&] { return real; }, [&](float x) { real = x; }, 1.0f, 1.0f)
        .SetEase(Ease::Linear)
        .SetIgnoreTimeScale();
    Time::SetTimeScale(0.5f);
    engine.RunFrames(30);
    EXPECT_NEAR(game, 0.25f, 1e-3f);
    EXPECT_NEAR(real, 0.5f, 1e-3f);
    Time::SetTimeScale(1);
}

TEST_F(TweenTest, RunningTweensReuseTheirRecords) {
    float v = 0;
    for (int round = 0; round < 3; ++round) {
        for (int k = 0; k < 300; ++k) Tweens::To([&] { return v; }, [&](float x) { v = x; }, 1.0f, kFrame);
        engine.RunFrames(2);
    }
    EXPECT_EQ(engine.GetSystem<TweenRunner>().PoolSize(), 512u);
}

TEST(TweenHandle, OutlivesItsEngine) {
    Tween t;
    {
        Engine engine;
        float v = 0;
        t = Tweens::To([&] { return v; }, [&](float x) { v = x; }, 1.0f, 1.0f);
        EXPECT_TRUE(t.IsActive());
    }
    Engine later;
    float w = 0;
    Tween u = Tweens::To([&] { return w; }, [&](float x) { w = x; }, 1.0f, 1.0f);
    EXPECT_FALSE(t.IsActive());  // same slot, different tween
    t.Kill();
    EXPECT_TRUE(u.IsActive());
}

}  // namespace
}  // namespace kl
