/*
 * Runs tweens, the pulsing scale, haptics and ambient colour inside a real Engine, stepped frame
 * by frame at 1/60 s, so that expected values can be counted in frames. Each test has its own
 * Engine, made before its game objects, directly or through a fixture. The haptic tests put a
 * recording device into the engine's service and read back its calls, while the colour tests read
 * the global shader colours that the component publishes. The content tests build the same
 * components from JSON.
 */
#include <gtest/gtest.h>

#include <memory>

#include "assets/ContentFixture.h"
#include "game/effects/AmbientColor.h"
#include "game/effects/Haptic.h"
#include "game/effects/KTween.h"
#include "game/effects/ScaleTweener.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/SceneBuilder.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/prefs/Prefs.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/RenderWorld.h"

namespace kl {
namespace {

using KTweener::KTween;

TEST(KTween, ConstantSpeedAndTheLastSetValueIsTheFrameBefore) {
    Engine engine;
    engine.Frame();  // tweens start inside a frame, with its frame time
    float value = 0;
    std::vector<float> set;
    int completed = 0;
    auto h = KTween::To<float>([&] { return value; },
                               [&](float v) {
                                   value = v;
                                   set.push_back(v);
                               },
                               10.0f, 2.0f);
    h->OnComplete([&] { ++completed; });
    ASSERT_TRUE(KTween::instance);
    EXPECT_EQ(KTween::instance->GetGameObject()->name, "_TwMan");
    EXPECT_TRUE(h->IsValid());
    EXPECT_NEAR(value, 10.0f / 120, 1e-5f);  // the first step is taken at the start
    // 60 steps are done after this, one at the start and 59 here, each 10/120, which gives 5.
    engine.RunFrames(59);
    EXPECT_NEAR(value, 5.0f, 1e-3f);  // 5 per second
    // 70 more frames pass the 120 steps needed. The step that reaches the end completes the tween
    // without calling the setter, so the last value set is that of step 119, about 9.917.
    engine.RunFrames(70);
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(h->IsPlaying());
    EXPECT_FALSE(h->IsValid());
    ASSERT_GE(set.size(), 2u);
    EXPECT_NEAR(set.back(), 10.0f - 10.0f / 120, 1e-3f);
    EXPECT_LT(set.back(), 10.0f);
    EXPECT_TRUE(KTween::instance->tweens.empty());  // finished handles leave the runner
}

TEST(KTween, PredicatePausesAndKillStopsWithoutCompleting) {
    Engine engine;
    float value = 0;
    bool go = false;
    int completed = 0, stopped = 0;
    auto h =
        KTween::To<float>([&] { return value; }, [&](float v) { value = v; }, 1.0f, 0.5f, [&] { return go; });
    h->OnComplete([&] { ++completed; }).OnStop([&] { ++stopped; });
    // 100 frames are far more than the 30 this tween needs, yet with the predicate false it
    // neither moves nor ends.
    engine.RunFrames(100);
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(completed, 0);
    EXPECT_TRUE(h->IsPlaying());
    go = true;
    engine.RunFrames(10);
    EXPECT_GT(value, 0.0f);
    h->Kill();
    // The second Kill must change nothing: OnStop is counted once below.
    h->Kill();
    const float where = value;
    engine.RunFrames(100);
    EXPECT_EQ(value, where);
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(completed, 0);
    EXPECT_FALSE(h->IsPlaying());
}

TEST(KTween, StartsOnlyWhenAskedAndFallsToo) {
    Engine engine;
    float value = 4;
    // The empty predicate means no pause, and the final false leaves the tween idle until
    // StartTween.
    auto h = KTween::To<float>([&] { return value; }, [&](float v) { value = v; }, 0.0f, 1.0f, {}, false);
    engine.RunFrames(10);
    EXPECT_EQ(value, 4.0f);
    EXPECT_FALSE(h->IsPlaying());
    h->StartTween();
    h->StartTween();  // one routine, not two
    // Steps taken: 2 from the two calls and 29 from the frames, 31 in all, each 4/60, which leaves
    // about 1.933.
    engine.RunFrames(29);
    // Each start takes one step at once; two routines would have halved the time.
    EXPECT_NEAR(value, 4.0f - 31 * 4.0f / 60, 1e-3f);
}

TEST(KTween, OtherTypesFailAtTheirFirstStep) {
    Engine engine;
    // Set up before the tween is made, because the first step may already run inside To.
    LogCapture log;
    int value = 0;
    int completed = 0;
    auto h = KTween::To<int>([&] { return value; }, [&](int v) { value = v; }, 5, 1.0f);
    h->OnComplete([&] { ++completed; });
    engine.RunFrames(100);
    EXPECT_TRUE(log.Contains("only float"));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(completed, 0);
}

TEST(KTweenUtil, NextValueAndArrival) {
    Engine engine;
    engine.Frame();  // a frame time of 1/60 s
    // The arguments are the current value, start, end and duration. Span and duration give the
    // speed: 10 in 2 s is 5 per second, or 5/60 a frame, downwards when the end lies below the
    // start.
    EXPECT_NEAR(KTweener::TWutil::GetNextValue(0.0f, 0.0f, 10.0f, 2.0f), 5.0f / 60, 1e-6f);
    EXPECT_NEAR(KTweener::TWutil::GetNextValue(3.0f, 10.0f, 0.0f, 2.0f), 3.0f - 5.0f / 60, 1e-6f);
    EXPECT_EQ(KTweener::TWutil::GetNextValue(9.99f, 0.0f, 10.0f, 2.0f), 10.0f);  // never past the end
    // The step would be 1/120, more than the 0.005 left, so a falling value stops at its end too.
    EXPECT_EQ(KTweener::TWutil::GetNextValue(0.005f, 1.0f, 0.0f, 2.0f), 0.0f);
    EXPECT_EQ(KTweener::TWutil::GetNextValue(0.5f, 1.0f, 1.0f, 0.0f), 1.0f);  // no time: arrive
    EXPECT_TRUE(KTweener::TWutil::IsClose(10.0f, 10.0f + 5e-6f));
    EXPECT_FALSE(KTweener::TWutil::IsClose(10.0f, 10.0f + 5e-5f));
}

TEST(ScaleTweener, CustomScalePulsesBetweenItsBounds) {
    Engine engine;
    auto* button = GameObject::Create("button");
    auto* pulse = button->AddComponent<ScaleTweener>();
    pulse->customScale = true;
    pulse->forceInitScaleAmount = 1.5f;
    button->GetTransform()->SetLocalScale(Vector3(1.5f));
    pulse->StartEffect();
    // Both start outside the pulse's range, so that the first frame replaces them.
    float lo = 10, hi = 0;
    for (int i = 0; i < 200; ++i) {
        engine.Frame();
        const float s = button->GetTransform()->LocalScale().x;
        lo = std::min(lo, s);
        hi = std::max(hi, s);
    }
    // The pulse goes 0.03, which is 2 per cent of the base 1.5, to either side, and 200 frames are
    // enough to meet both ends.
    EXPECT_NEAR(hi, 1.53f, 1e-4f);
    EXPECT_NEAR(lo, 1.47f, 1e-4f);
    pulse->StopEffect();
    EXPECT_EQ(button->GetTransform()->LocalScale(), Vector3(1.5f));
    // A routine still running would move the scale again during these frames.
    engine.RunFrames(60);
    EXPECT_EQ(button->GetTransform()->LocalScale(), Vector3(1.5f));
    EXPECT_FALSE(pulse->IsPulsing());

    // Disabling ends it too, and puts the base scale back.
    pulse->customScale = false;
    // With customScale off the base is 1, although the object stands at 1.5 when this starts.
    pulse->StartEffect();
    engine.RunFrames(10);
    pulse->SetEnabled(false);
    EXPECT_EQ(button->GetTransform()->LocalScale(), Vector3(1));
    engine.RunFrames(60);
    EXPECT_EQ(button->GetTransform()->LocalScale(), Vector3(1));
}

// The level session's switch, as a fake in the registry.
class TestHapticSwitch final : public Behaviour, public IHapticSwitch {
public:
    bool on = false;
    // Publishes the component under IHapticSwitch, so that Haptic can find it without knowing this
    // class.
    void DeclareImplementations(Implementations& out) override { out.Add<IHapticSwitch>(this); }
    bool IsHapticOn() const override { return on; }
};

// Gives each test a fresh recording device and an in-memory Prefs store. The destructor closes
// Prefs while the engine still exists, because members are destroyed after its body.
struct HapticTest : ::testing::Test {
    Engine engine;
    std::shared_ptr<RecordingHapticsDevice> device = std::make_shared<RecordingHapticsDevice>();
    HapticTest() {
        engine.GetSystem<HapticsService>().SetDevice(device);
        Prefs::UseMemory();
    }
    ~HapticTest() override { Prefs::Close(); }
};

TEST_F(HapticTest, PatternsWhileOnAndNothingWhileOff) {
    Haptic::UIVive();
    Haptic::Coin2DVive();
    Haptic::Play(HapticPattern::SoftImpact);
    Haptic::Vibrate();
    // Four calls make five entries, because Coin2DVive plays Success and then MediumImpact.
    EXPECT_EQ(device->Names(), (std::vector<std::string_view>{"MediumImpact", "Success", "MediumImpact",
                                                              "SoftImpact", "Vibrate"}));
    for (const auto& call : device->calls)
        EXPECT_EQ(call.request, HapticRequest{});  // no fallback, no rumble

    auto* session = GameObject::Create("Session")->AddComponent<TestHapticSwitch>();
    device->calls.clear();
    Haptic::UIVive();
    Haptic::Coin2DVive();
    Haptic::Play(HapticPattern::Success);
    Haptic::Vibrate();
    EXPECT_TRUE(device->calls.empty());
    session->on = true;
    Haptic::UIVive();
    EXPECT_EQ(device->calls.size(), 1u);
    session->on = false;
    // The switch itself says off, so a new device call proves that the switch of an inactive
    // session is no longer asked.
    session->GetGameObject()->SetActive(false);  // the session gone: the stored setting (on) again
    Haptic::UIVive();
    EXPECT_EQ(device->calls.size(), 2u);
}

TEST_F(HapticTest, WithoutASessionSwitchTheStoredSettingDecides) {
    struct Case {
        int stored;  // 0: never stored
        bool vibrates;
    };
    for (const Case c : {Case{0, true}, Case{1, true}, Case{-1, false}, Case{2, true}}) {
        // Clears what the case before stored. With 0 the key then stays absent, and the default,
        // on, applies.
        Prefs::DeleteAll();
        if (c.stored != 0) Prefs::SetInt(Haptic::kSettingKey, c.stored);
        device->calls.clear();
        Haptic::Coin2DVive();
        // Coin2DVive makes two device calls, hence 2 and not 1. Of these stored values -1 alone
        // turns vibration off.
        EXPECT_EQ(device->calls.size(), c.vibrates ? 2u : 0u) << c.stored;
    }
}

TEST(AmbientColor, PublishesAmbientAndLightColours) {
    Engine engine;
    auto* plain = GameObject::Create("ambient");
    plain->AddComponent<AmbientColor>();
    EXPECT_EQ(Shader::GetGlobalColor(AmbientColor::kAmbientName), Color(0.7176471f, 0.705882f, 0.705882f, 1));
    EXPECT_FALSE(Shader::HasGlobal(AmbientColor::kLightName));

    // The light must be on the object before the colour publisher wakes.
    GameObject* sun = GameObject::Create("sun");
    sun->SetActive(false);
    Light* light = sun->AddComponent<Light>();
    light->color = Color(1, 0.5f, 0.25f, 1);
    light->intensity = 2;
    sun->AddComponent<AmbientColor>();
    sun->SetActive(true);
    // Colour times intensity, alpha included: (1, 0.5, 0.25, 1) by 2.
    EXPECT_EQ(Shader::GetGlobalColor(AmbientColor::kLightName), Color(2, 1, 0.5f, 2));
}

class EffectsContentTest : public test::ContentTest {
protected:
    // Writes the prefab and spawns it by the same path. It hides the base class's Spawn, which is
    // why the call below is qualified.
    GameObject* Spawn(const std::string& path, const std::string& text) {
        Write(path, text);
        return ContentTest::Spawn(path);
    }
    Engine engine;
};

TEST_F(EffectsContentTest, AuthoredAmbientColourReachesTheRenderersLighting) {
    ASSERT_TRUE(Spawn("prefabs/sun.json", R"({"format": 1, "objects": [{"name": "Sun", "components": [
        {"type": "Light", "fields": {"color": [1, 0.5, 0.25], "intensity": 2}},
        {"type": "AmbientColor", "fields": {"m_ambient": "#336699"}}]}]})"));
    const Color ambient = Color::FromBytes(0x33, 0x66, 0x99);
    EXPECT_EQ(Shader::GetGlobalColor(AmbientColor::kAmbientName), ambient);
    // The JSON colour has three parts. Its absent alpha reads as 1, and the intensity makes that
    // 2.
    EXPECT_EQ(Shader::GetGlobalColor(AmbientColor::kLightName), Color(2, 1, 0.5f, 2));
    const RenderWorld& world = RenderWorld::Current();
    const SceneLighting lighting = world.Lighting();
    EXPECT_EQ(lighting.ambientSky, ambient * world.settings.ambientIntensity);
    EXPECT_EQ(lighting.lightColour, Color(2, 1, 0.5f, 2));
}

TEST_F(EffectsContentTest, AuthoredPulseSettingsAndListenersStartIt) {
    GameObject* button =
        Spawn("prefabs/button.json", R"({"format": 1, "objects": [{"name": "Buy", "components": [
        {"type": "ScaleTweener", "fields": {"customScale": true, "forceInitScaleAmount": 1.5}}]}]})");
    ASSERT_TRUE(button);
    auto* pulse = button->GetComponent<ScaleTweener>();
    ASSERT_TRUE(pulse);
    EXPECT_TRUE(pulse->customScale);
    EXPECT_EQ(pulse->BaseScale(), Vector3(1.5f));
    const TypeInfo* type = TypeRegistry::Instance().Of(*pulse);
    ASSERT_TRUE(type);
    Diagnostics diag;
    ReadContext ctx(diag);
    // The order matters: StopEffect must end the pulse that StartEffect began. bind gives a
    // callable, which then runs on the owner pointer that toOwner makes from the component.
    for (const char* method : {"StartEffect", "StopEffect"}) {
        ASSERT_TRUE(type->FindMethod(method)) << method;
        type->FindMethod(method)->bind(nullptr, nullptr, ctx)(type->toOwner(pulse), nullptr);
        EXPECT_EQ(pulse->IsPulsing(), std::string_view(method) == "StartEffect") << method;
    }
}

}  // namespace
}  // namespace kl
