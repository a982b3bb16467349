// The small pieces of the game flow: the tap that starts a level, the splash and the reloader.

#include "FlowFixture.h"
#include "game/flow/SceneReloader.h"
#include "game/flow/SplashScreenLayout.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Selectable.h"

namespace kl::test {
namespace {

using FlowPieces = FlowTest;

// The reloader goes on last, beside a finished Button. Callers run a frame before they click, so
// that the new components get started.
Button* AddReloadButton() {
    GameObject* go = GameObject::Create("Reload Button");
    go->AddComponent<RectTransform>();
    go->AddComponent<Image>();
    auto* button = go->AddComponent<Button>();
    go->AddComponent<SceneReloader>();
    return button;
}

TEST_F(FlowPieces, ATapWithinATenthOfASecondDoesNotStartTheGame) {
    int starts = 0;
    CountRunStarts(starts);
    Boot();
    // Stop in the frame the level is activated: the arming starts then.
    RunUntil([] { return static_cast<bool>(GameStarter::instance); });
    GameStarter* starter = GameStarter::instance.Get();
    ASSERT_TRUE(starter);
    engine().RunFrames(4);  // 4/60 s < 0.1 s
    starter->OnClick();
    starter->OnPointerDown({});
    EXPECT_EQ(starts, 0);
    EXPECT_FALSE(GameStarter::clicked);

    // 7 frames in all since the arming began, about 0.117 s.
    engine().RunFrames(3);  // past 0.1 s
    ASSERT_TRUE(starter->IsValid());
    starter->OnPointerDown({});
    EXPECT_EQ(starts, 1);
    EXPECT_FALSE(GameStarter::clicked) << "a press on the object does not count as a click";
    starter->OnClick();
    EXPECT_EQ(starts, 2);
    EXPECT_TRUE(GameStarter::clicked);

    // The next level disarms it again, and the arming clears the flag.
    ASSERT_TRUE(LevelShellKeys::CompleteLevel());
    // Stops as soon as the load is over, when the new starter's tenth of a second has not passed
    // yet. More frames here would arm it.
    RunUntil([] { return !LevelManagerV2::IsLoading(); });
    EXPECT_FALSE(GameStarter::clicked);
    GameStarter* next = GameStarter::instance.Get();
    ASSERT_TRUE(next);
    EXPECT_NE(next, starter);
    EXPECT_FALSE(next->IsValid());
    next->OnClick();
    EXPECT_EQ(starts, 2);
}

TEST_F(FlowPieces, TheStarterTakesOverItsButtonsListeners) {
    int starts = 0, stale = 0;
    CountRunStarts(starts);
    GameObject* go = GameObject::Create("Start Button");
    go->AddComponent<RectTransform>();
    go->AddComponent<Image>();
    auto* button = go->AddComponent<Button>();
    button->onClick.AddListener([&] { ++stale; });
    go->AddComponent<GameStarter>();
    // Additive, so that the button's scene stays loaded beside the level. The ten frames, about
    // 0.167 s, take the starter past its 0.1 s.
    engine().Scenes().LoadScene("level1", LoadSceneMode::Additive);
    engine().RunFrames(10);
    button->onClick.Invoke();
    EXPECT_EQ(stale, 0) << "earlier listeners are removed";
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(GameStarter::clicked);
}

TEST_F(FlowPieces, TheSplashIsSquareAndGoesAfterItsTime) {
    auto makeSplash = [](float seconds) {
        GameObject* go = GameObject::Create("Splash");
        // Held inactive until the picture and the time are set, so that the layout wakes with
        // them.
        go->SetActive(false);
        auto* rt = go->AddComponent<RectTransform>();
        rt->sizeDelta = {1080, 1920};
        GameObject* pic = GameObject::Create("Picture", go->GetTransform());
        pic->AddComponent<RectTransform>();
        auto* layout = go->AddComponent<SplashScreenLayout>();
        layout->splashImage = pic->AddComponent<Image>();
        layout->splashTime = seconds;
        go->SetActive(true);
        return layout;
    };
    SplashScreenLayout* timed = makeSplash(0.5f);
    // A Ref turns false when its object is destroyed, so it can be tested after the removal,
    // unlike the raw pointer.
    const Ref<GameObject> timedGo(timed->GetGameObject());
    SplashScreenLayout* cancelled = makeSplash(0.5f);
    const Ref<GameObject> cancelledGo(cancelled->GetGameObject());
    SplashScreenLayout* kept = makeSplash(0);
    const Ref<GameObject> keptGo(kept->GetGameObject());
    engine().RunFrames(2);
    // The parent is 1080 by 1920, and the picture becomes a square on the longer side.
    const Rect r = timed->splashImage->GetRectTransform()->GetRect();
    EXPECT_FLOAT_EQ(r.width, 1920);
    EXPECT_FLOAT_EQ(r.height, 1920);
    cancelled->SetEnabled(false);
    // 27 of the 30 frames in 0.5 s have run after this, and the next 6 go past the end.
    engine().RunFrames(25);
    EXPECT_TRUE(timedGo);
    engine().RunFrames(6);
    EXPECT_FALSE(timedGo) << "removed after 0.5 s";
    EXPECT_TRUE(cancelledGo) << "switched off first: the removal is cancelled";
    // Switching it on again must not restart the countdown: 60 frames are twice its time.
    cancelled->SetEnabled(true);
    engine().RunFrames(60);
    EXPECT_TRUE(cancelledGo);
    EXPECT_TRUE(keptGo) << "no time, no removal";
}

TEST_F(FlowPieces, TheReloaderRestartsTheActiveSceneByName) {
    engine().Scenes().LoadScene("level2");
    engine().RunFrames(1);
    // The scene has the same name before and after, so only this handle on the old one shows that
    // a reload took place.
    const Ref<Scene> before(engine().Scenes().GetActiveScene());
    Button* button = AddReloadButton();
    engine().RunFrames(1);
    button->onClick.Invoke();
    engine().RunFrames(1);
    EXPECT_EQ(ActiveScene(), "level2");
    EXPECT_FALSE(before) << "the old scene is gone";
}

TEST_F(FlowPieces, TheReloaderKeepsTheEndRoadCopyOfABootedLevel) {
    ASSERT_TRUE(BootToLevel());
    // Watches this one copy: a fresh end road built by the reload would not satisfy the check
    // below.
    const Ref<GameObject> copy(LevelManagerV2::EndRoadCloned());
    ASSERT_TRUE(CopyOnAnchorOf("Level 1"));
    Button* button = AddReloadButton();
    engine().RunFrames(1);
    button->onClick.Invoke();
    engine().RunFrames(1);
    ASSERT_TRUE(copy) << "handed back, not gone with the scene";
    // The old anchor went with its scene, so the copy must have been moved onto the anchor of the
    // reloaded one.
    EXPECT_TRUE(CopyOnAnchorOf("Level 1"));
}

}  // namespace
}  // namespace kl::test
