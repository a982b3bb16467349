#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/render/DynamicResolution.h"
#include "platform/render/GpuTimerRing.h"
#include "platform/render/RenderWorld.h"

namespace kl {
namespace {

// Frame timings as a test scripts them: each capture hands out the next GPU time, or nothing.
class FakeTimings final : public Behaviour, public IFrameTimingSource {
public:
    uint64_t cpuFrequency = 1'000'000'000, gpuFrequency = 1'000'000'000;
    std::deque<double> gpuTimes;  // < 0: no timing came back that frame
    bool completeBeforePresent = false;

    void DeclareImplementations(Implementations& out) override { out.Add<IFrameTimingSource>(this); }
    uint64_t CpuTimerFrequency() const override { return cpuFrequency; }
    uint64_t GpuTimerFrequency() const override { return gpuFrequency; }
    void CaptureFrameTimings() override {
        has_ = !gpuTimes.empty() && gpuTimes.front() >= 0;
        if (has_) current_ = {gpuTimes.front(), 1.0, 100, completeBeforePresent ? 50u : 200u};
        if (!gpuTimes.empty() && gpuTimes.size() > 1) gpuTimes.pop_front();
    }
    uint32_t GetLatestTimings(uint32_t count, FrameTimingSample* out) const override {
        if (!has_ || count == 0) return 0;
        out[0] = current_;
        return 1;
    }

private:
    bool has_ = false;
    FrameTimingSample current_;
};

struct Rig {
    Engine engine;
    FakeTimings* timings;
    DynamicResolution* dynamic;
    explicit Rig(std::vector<double> gpu, uint64_t gpuFrequency = 1'000'000'000) {
        DynamicResolution::ResetClassState();
        RenderWorld::Current().settings.renderScale = 0.8f;
        timings = GameObject::Create("Timings")->AddComponent<FakeTimings>();
        timings->gpuTimes.assign(gpu.begin(), gpu.end());
        timings->gpuFrequency = gpuFrequency;
        dynamic = GameObject::Create("Dynamic")->AddComponent<DynamicResolution>();
    }
    ~Rig() { DynamicResolution::ResetClassState(); }
    float Scale() const { return RenderWorld::Current().settings.renderScale; }
};

// Frame 1 only counts itself; the first timing is read on frame 2.
TEST(DynamicResolution, OverBudgetFallsAtOnceBySharePastTheBudget) {
    Rig rig({20.0});
    rig.engine.RunFrames(2);
    EXPECT_NEAR(DynamicResolution::CurrentScaleFactor, 1.0f - (20.0f - 1000.0f / 60) / (1000.0f / 60), 1e-5f);
    EXPECT_NEAR(DynamicResolution::CurrentScaleFactor, 0.8f, 1e-5f);
    EXPECT_NEAR(rig.Scale(), 0.77f, 1e-5f) << "0.03 below 0.8";
    EXPECT_EQ(rig.dynamic->ScaleRaiseCounter, 0u);
}

TEST(DynamicResolution, SteadyHeadroomRaisesSlowlyAfter120Frames) {
    // One over-budget frame lowers the factor so the rise can show: 25 ms → factor 0.5.
    Rig rig({25.0, 10.0});
    rig.engine.RunFrames(2);
    ASSERT_NEAR(DynamicResolution::CurrentScaleFactor, 0.5f, 1e-5f);
    // The jump from 25 to 10 ms is a falling GPU time: +10 once, then +3 a frame.
    rig.engine.RunFrames(1);
    EXPECT_EQ(rig.dynamic->ScaleRaiseCounter, 10u);
    rig.engine.RunFrames(1);
    EXPECT_EQ(rig.dynamic->ScaleRaiseCounter, 13u);
    rig.engine.RunFrames(115);  // 13 + 115 × 3 = 358: still below the limit
    EXPECT_NEAR(DynamicResolution::CurrentScaleFactor, 0.5f, 1e-6f);
    rig.engine.RunFrames(1);
    const float rise = Mathf::Lerp(0.25f, 1.0f, 0.75f) * 0.035f;  // headroom share 0.4
    EXPECT_NEAR(rise, 0.0284f, 1e-4f);
    EXPECT_NEAR(DynamicResolution::CurrentScaleFactor, 0.5f + rise, 1e-5f);
    EXPECT_NEAR(rig.Scale(), Mathf::Lerp(0.65f, 0.8f, 0.5f + rise), 1e-5f);
    EXPECT_EQ(rig.dynamic->ScaleRaiseCounter, 0u);
}

TEST(DynamicResolution, SteadyTimeFromTheStartCountsThreeAFrame) {
    Rig rig({10.0});
    rig.engine.RunFrames(120);
    // Frame 1 has no timing yet but headroom too: 120 frames × 3 reach the limit, the factor is
    // already at its top and stays there.
    EXPECT_EQ(rig.dynamic->ScaleRaiseCounter, 0u);
    EXPECT_FLOAT_EQ(DynamicResolution::CurrentScaleFactor, 1.0f);
    EXPECT_FLOAT_EQ(rig.Scale(), 0.8f);
}

TEST(DynamicResolution, RisingGpuTimeFasterThanHeadroomLowersTheScale) {
    // 8 → 14 ms: headroom 2.67 < delta 6 → factor − 6 / 16.67.
    Rig rig({8.0, 14.0});
    rig.engine.RunFrames(3);
    EXPECT_NEAR(DynamicResolution::CurrentScaleFactor, 1.0f - 6.0f / (1000.0f / 60), 1e-5f);
}

TEST(DynamicResolution, NothingChangesWithoutTimersOrWhenTimingsAreUnusable) {
    struct Case {
        const char* name;
        uint64_t gpuFrequency;
        bool completeBeforePresent;
        std::vector<double> gpu;
    };
    const Case cases[] = {
        {"no GPU timer", 0, false, {30.0}},
        {"frame complete before present", 1'000'000'000, true, {30.0}},
        {"no timing comes back", 1'000'000'000, false, {-1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.gpu, c.gpuFrequency);
        rig.timings->completeBeforePresent = c.completeBeforePresent;
        rig.engine.RunFrames(30);
        EXPECT_FLOAT_EQ(rig.Scale(), 0.8f);
        EXPECT_FLOAT_EQ(DynamicResolution::CurrentScaleFactor, 1.0f);
        EXPECT_EQ(DynamicResolution::IsSupportedOnPlatform(), c.gpuFrequency != 0);
    }
}

TEST(DynamicResolution, SwitchesAndRateResetTheScale) {
    Rig rig({25.0});
    rig.engine.RunFrames(2);
    ASSERT_LT(rig.Scale(), 0.8f);
    DynamicResolution::Disable();
    EXPECT_FALSE(DynamicResolution::IsEnabled());
    EXPECT_FLOAT_EQ(rig.Scale(), 0.8f);
    rig.engine.RunFrames(5);
    EXPECT_FLOAT_EQ(rig.Scale(), 0.8f) << "no adjustment while disabled";
    DynamicResolution::Enable();
    rig.engine.RunFrames(1);
    EXPECT_LT(rig.Scale(), 0.8f);

    DynamicResolution::SetTargetFramerate(30);
    EXPECT_DOUBLE_EQ(DynamicResolution::GetTargetFramerate(), 30);
    EXPECT_DOUBLE_EQ(DynamicResolution::DesiredFrameTime, 1000.0 / 30);
    EXPECT_FLOAT_EQ(rig.Scale(), 0.8f);
    DynamicResolution::SetTargetFramerate(0);
    EXPECT_DOUBLE_EQ(DynamicResolution::DesiredFrameTime, 1000.0 / 30) << "a rate of 0 is refused";

    // Destroyed while on: the scale goes back to 0.8. 40 ms is over the 30 fps budget too.
    rig.timings->gpuTimes = {40.0};
    rig.engine.RunFrames(2);
    ASSERT_LT(rig.Scale(), 0.8f);
    Destroy(rig.dynamic->GetGameObject());
    rig.engine.RunFrames(1);
    EXPECT_FLOAT_EQ(rig.Scale(), 0.8f);
}

TEST(DynamicResolution, UnsupportedPlatformCannotBeSwitchedOn) {
    Rig rig({30.0}, 0);
    rig.engine.RunFrames(1);
    ASSERT_FALSE(DynamicResolution::IsSupportedOnPlatform());
    DynamicResolution::Enable();
    EXPECT_FALSE(DynamicResolution::IsEnabled());
    rig.engine.RunFrames(5);
    EXPECT_FLOAT_EQ(rig.Scale(), 0.8f);
}

TEST(DynamicResolution, EngineTimingsRingHandsOutTheNewestOnce) {
    Engine engine;
    FrameTimingManager& m = engine.GetSystem<FrameTimingManager>();
    FrameTimingSample out[2];
    m.CaptureFrameTimings();
    EXPECT_EQ(m.GetLatestTimings(1, out), 0u);
    for (double ms : {3.0, 4.0, 5.0, 6.0, 7.0}) m.Record({.gpuFrameTime = ms});
    m.CaptureFrameTimings();
    ASSERT_EQ(m.GetLatestTimings(2, out), 2u);
    EXPECT_EQ(out[0].gpuFrameTime, 7.0);
    EXPECT_EQ(out[1].gpuFrameTime, 6.0);
    m.CaptureFrameTimings();
    EXPECT_EQ(m.GetLatestTimings(1, out), 0u) << "a frame is read once";
}

// Timer queries whose results come back when the test says.
class FakeQueries final : public IGpuTimerQueries {
public:
    struct Query {
        bool begun = false, ended = false, available = false;
        uint64_t ns = 0;
    };
    Query slots[GpuTimerRing::kSlots];
    int earlyReads = 0, restartsInFlight = 0;

    void Begin(int s) override {
        if (slots[s].begun && !slots[s].available) ++restartsInFlight;
        slots[s] = {true, false, false, 0};
    }
    void End(int s) override { slots[s].ended = true; }
    bool ResultAvailable(int s) override { return slots[s].available; }
    uint64_t ResultNanoseconds(int s) override {
        if (!slots[s].available) ++earlyReads;
        return slots[s].ns;
    }
    void Finish(int s, uint64_t ns) {
        slots[s].available = true;
        slots[s].ns = ns;
    }
};

TEST(GpuTimerRing, ReadsOnlyAvailableResultsAndNeverRestartsAQueryInFlight) {
    FakeQueries q;
    GpuTimerRing ring(q);
    EXPECT_FALSE(ring.BeginFrame());  // frame 1 in slot 0
    ring.EndFrame();
    EXPECT_FALSE(ring.BeginFrame());  // frame 2 in slot 1: slot 0 is not back
    ring.EndFrame();
    // Both in flight: frame 3 goes untimed instead of waiting or overwriting.
    EXPECT_FALSE(ring.BeginFrame());
    ring.EndFrame();
    q.Finish(1, 4'000'000);  // the newer one is back first; the older still holds it back
    EXPECT_FALSE(ring.BeginFrame());
    ring.EndFrame();
    q.Finish(0, 3'000'000);
    auto r = ring.BeginFrame();  // both read, the newest returned; frame 5 takes slot 0
    ASSERT_TRUE(r);
    EXPECT_EQ(r->frame, 2u);
    EXPECT_DOUBLE_EQ(r->milliseconds, 4.0);
    ring.EndFrame();
    q.Finish(0, 2'500'000);
    r = ring.BeginFrame();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->frame, 5u);
    EXPECT_DOUBLE_EQ(r->milliseconds, 2.5);
    EXPECT_EQ(q.earlyReads, 0);
    EXPECT_EQ(q.restartsInFlight, 0);
}

}  // namespace
}  // namespace kl
