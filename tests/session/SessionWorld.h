/*
 * Gives tests a level session they can drive step by step without a real level, road or ad
 * network. The constructor builds the screens first and switches the session on once its fields
 * are wired. StartLevel then adds the rider and train and runs the level start, and has to come
 * before StartRun or Die, which use the rider. The helpers change a fake's state, raise the
 * matching event and mostly run frames, so that a test can look at the screens through the public
 * pointers right afterwards.
 */
#pragma once
// A level session built in code with the screen objects the failure flow and the level-complete
// panels touch, coins that fly to the counter, a fake rider and train in the registry, and the ads
// facade on a scripted network (services/AdsFixture.h).

#include <gtest/gtest.h>

#include "game/flow/GameStarter.h"
#include "game/particles/Coin2DParticle_ForMeta.h"
#include "game/session/LevelBehaviour.h"
#include "platform/sdk/Haptics.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"
#include "services/AdsFixture.h"
#include "support/FakeFlow.h"

namespace kl::test {

// A rider that never moves by itself: a test sets its state and raises its events by hand.
// DeclareImplementations lists it under ISessionPlayer, the interface through which the session
// deals with a rider.
class FakeRider final : public Behaviour, public ISessionPlayer {
public:
    float progress = 0;
    bool going = false;
    // The getters return these by reference, so listeners attach to the members themselves and an
    // Invoke from a test reaches them.
    AuthoredEvent<> started, death, moved;
    float RunProgress() const override { return progress; }
    bool RunGoing() const override { return going; }
    AuthoredEvent<>& RunStarted() override { return started; }
    AuthoredEvent<>& DeathStarted() override { return death; }
    AuthoredEvent<>& Moved() override { return moved; }
    void DeclareImplementations(Implementations& out) override { out.Add<ISessionPlayer>(this); }
};

// A train reduced to a kart count and a counter of revives. TrainKartObject returns null for each
// index although the count is 3 by default, so no kart has a scene object behind it.
class FakeTrain final : public Behaviour, public ISessionTrain {
public:
    int karts = 3;
    int revives = 0;
    int TrainKartCount() const override { return karts; }
    GameObject* TrainKartObject(int) const override { return nullptr; }
    void ReviveTrain() override { ++revives; }
    void DeclareImplementations(Implementations& out) override { out.Add<ISessionTrain>(this); }
};

// Counts how often the chest work is started and reports it as not running, so code that waits for
// the room can go on at once. SessionWorld does not create one; a test that needs a chest room
// adds it.
class FakeChestRoom final : public Behaviour, public IChestRoom {
public:
    int works = 0;
    void DoReset() override {}
    void HideRoom() override {}
    void StartLuckChestWork() override { ++works; }
    bool ChestWorkRunning() const override { return false; }
    void DeclareImplementations(Implementations& out) override { out.Add<IChestRoom>(this); }
};

struct SessionWorld : AdsWorld {
    LevelBehaviour* session = nullptr;
    FakeRider* rider = nullptr;
    FakeTrain* train = nullptr;
    // Shared with the haptics service, so a test can read what was recorded while the service goes
    // on using the same device.
    std::shared_ptr<RecordingHapticsDevice> haptics = std::make_shared<RecordingHapticsDevice>();

    /// `level`: the active scene's name.
    explicit SessionWorld(const std::string& level = "level1") {
        Verify();
        engine->GetSystem<HapticsService>().SetDevice(haptics);
        // StartLevel later hands this active scene to AwakePerLevel, which is how the level name
        // given here reaches the session.
        Scene* scene = engine->Scenes().CreateScene(level, 1);
        engine->Scenes().SetActiveScene(scene);
        GameObject* go = GameObject::Create("Session");
        // The last argument is the state a screen starts in. The level bar, coins and shop button
        // begin shown and the other screens hidden, so a test can tell a screen the session
        // switched from one it left alone.
        Add(go, "Game Board", session_.gameBoardUI, false);
        Add(go, "Level Failed", session_.levelFailedUI, false);
        Add(go, "Level Bar", session_.levelBarUI, true);
        Add(go, "Tap To Restart", session_.tapToRestart, false);
        Add(go, "Revive Panel", session_.revivePanel, false);
        Add(go, "Coins", session_.coinUI, true);
        Add(go, "Shop Button", shopButton_, true);
        tapToStart = GameObject::Create("Tap To Start", go->GetTransform())->GetTransform();
        levelText = GameObject::Create("Level", go->GetTransform())->AddComponent<Text>();
        // A marker text: if it is still there later, the session has not written the level label.
        levelText->text = "untouched";
        percentText = GameObject::Create("Percent", go->GetTransform())->AddComponent<Text>();
        coinText = GameObject::Create("Coin Text", go->GetTransform())->AddComponent<Text>();
        soundsToggle = GameObject::Create("Sounds", go->GetTransform())->AddComponent<Image>();
        hapticToggle = GameObject::Create("Haptics", go->GetTransform())->AddComponent<Image>();
        reviveButton = GameObject::Create("Revive", go->GetTransform())->AddComponent<Button>();
        noThanks = GameObject::Create("No Thanks", go->GetTransform())->AddComponent<Button>();
        hapticButton = GameObject::Create("Haptic Toggle", go->GetTransform())->AddComponent<Button>();
        soundsButton = GameObject::Create("Sounds Toggle", go->GetTransform())->AddComponent<Button>();
        shopButton_->AddComponent<Image>();
        shopButton = shopButton_->AddComponent<Button>();
        // The level-complete panels: the meter runs along x from 0 to 7.
        Add(go, "Level Completed", session_.levelCompletedUI, false);
        Add(go, "Level Completed Plain", session_.levelCompletedUI_noMeta, false);
        Transform* meter = GameObject::Create("Meter", go->GetTransform())->GetTransform();
        bonusLeft = GameObject::Create("Left", meter)->GetTransform();
        bonusRight = GameObject::Create("Right", meter)->GetTransform();
        // With a length of 7 each of the meter's seven strips is one unit wide, so a marker at x =
        // 3.5 stands on the middle one, which pays 5.
        bonusRight->SetPosition({7, 0, 0});
        bonusMover = GameObject::Create("Marker", meter)->GetTransform();
        bonusText = GameObject::Create("Get", meter)->AddComponent<Text>();
        bonusCountText = GameObject::Create("Bonus Count", meter)->AddComponent<Text>();
        coinToAddText = GameObject::Create("Earned", meter)->AddComponent<Text>();
        bonusButton = GameObject::Create("Claim", meter)->AddComponent<Button>();
        nextButton = GameObject::Create("Next", go->GetTransform())->AddComponent<Button>();
        nextButtonPlain = GameObject::Create("Next Plain", go->GetTransform())->AddComponent<Button>();
        cartsTextPlain = GameObject::Create("Karts Plain", go->GetTransform())->AddComponent<Text>();
        coinToAddTextPlain = GameObject::Create("Earned Plain", go->GetTransform())->AddComponent<Text>();
        GameObject* flyGo = GameObject::Create("Coin Fly");
        // Kept off until the three coins and coinHud are in place, so the component is not
        // switched on half wired.
        flyGo->SetActive(false);
        for (int i = 0; i < 3; ++i) {
            GameObject* c = GameObject::Create("Coin", flyGo->GetTransform());
            c->GetTransform()->SetLocalPosition({float(i) - 1, 1, 0});
            c->AddComponent<UICoin_ForMeta>();
        }
        coinFly = flyGo->AddComponent<Coin2DParticle_ForMeta>();
        coinFly->coinHud = coinText->GetTransform();
        flyGo->SetActive(true);
        // The session component is added to an inactive object for the same reason: the many
        // assignments below have to be done before SetActive(true) brings it to life. A new field
        // belongs between these two calls.
        go->SetActive(false);
        session = go->AddComponent<LevelBehaviour>();
        session->gameBoardUI = session_.gameBoardUI;
        session->levelFailedUI = session_.levelFailedUI;
        session->levelBarUI = session_.levelBarUI;
        session->tapToRestart = session_.tapToRestart;
        session->revivePanel = session_.revivePanel;
        session->coinUI = session_.coinUI;
        session->tapToStart = tapToStart;
        session->levelNoTxt = levelText;
        session->percentCompletedTxt = percentText;
        session->coinTxt = coinText;
        session->soundsToggleImage = soundsToggle;
        session->hapticToggleImage = hapticToggle;
        session->reviveBtn = reviveButton;
        session->noThanksReviveBtn = noThanks;
        session->hapticToggleBtn = hapticButton;
        session->soundsToggleBtn = soundsButton;
        session->openShopButton = shopButton;
        session->levelCompletedUI = session_.levelCompletedUI;
        session->levelCompletedUI_noMeta = session_.levelCompletedUI_noMeta;
        session->getxBonusLeft = bonusLeft;
        session->getxBonusRight = bonusRight;
        session->getxBonusMover = bonusMover;
        session->getxBonusTxt = bonusText;
        session->getxBonusCountTxt = bonusCountText;
        session->coinToAddTxt = coinToAddText;
        session->get3XCoinBtn = bonusButton;
        session->nextLevelBtn = nextButton;
        session->nextLevelBtn_noMeta = nextButtonPlain;
        session->cartForBonusTxtNoMeta = cartsTextPlain;
        session->coinToAddTxtNoMeta = coinToAddTextPlain;
        go->SetActive(true);
    }

    /// The level scene's parts, then the level start as the scene-loaded notice runs it.
    void StartLevel() {
        // Both fakes must exist before AwakePerLevel, so that the session can find them while it
        // sets the level up. Calling StartLevel again creates a second pair and moves the pointers
        // to it.
        rider = GameObject::Create("Rider")->AddComponent<FakeRider>();
        train = GameObject::Create("Train")->AddComponent<FakeTrain>();
        session->AwakePerLevel(engine->Scenes().GetActiveScene(), LoadSceneMode::Single);
        engine->Frame();
    }
    void StartRun() {
        // Set before the event, so a listener that asks RunGoing during the call already gets
        // true.
        rider->going = true;
        rider->started.Invoke();
        engine->Frame();
    }
    /// The train is lost at this share of the road; the failure screen appears after its delay.
    void Die(float progress) {
        // The progress has to be in place before the death is raised, since the failure flow works
        // from the share reached at that moment.
        rider->progress = progress;
        rider->death.Invoke();
        // The extra 0.05 seconds carry the clock past the delay, so the screen is due when Die
        // returns.
        Seconds(session->levelFailedUIAppearDelay + 0.05);
    }
    void RewardedReady(bool ready = true) {
        // The network's state changes before the Loaded notice, so whoever reacts to the notice
        // and asks again sees the new value.
        network->rewardedReady = ready;
        Raise(AdEventKind::Loaded, AdFormat::Rewarded);
    }
    // Raises the button's event directly, without a pointer or a look at whether the button is
    // visible. A test that cares about visibility has to check Shown as well.
    static void Click(Button* b) { b->onClick.Invoke(); }
    void TapToRestart() {
        // The tap is a static flag rather than an event, so a frame must run before the code that
        // polls it can react.
        GameStarter::clicked = true;
        engine->Frame();
    }
    // An unset reference counts as not shown. Only the object's own switch is read, so a hidden
    // parent makes no difference.
    bool Shown(const Ref<GameObject>& go) const { return go && go->ActiveSelf(); }

    /// The road's end as the player's glide reaches its last tenth.
    void EndLevel(bool lastBlock) {
        // The flag is stored before the end gameplay starts, and both calls get the same value, so
        // the two cannot disagree about the last block.
        session->SetEndBlockReached(lastBlock);
        session->StartLevelEndGameplay(lastBlock);
    }

    // These pointers own nothing. They lead to the objects made in the constructor, so tests can
    // read labels and click buttons without searching the scene.
    Transform* tapToStart = nullptr;
    Transform *bonusLeft = nullptr, *bonusRight = nullptr, *bonusMover = nullptr;
    Text *bonusText = nullptr, *bonusCountText = nullptr, *coinToAddText = nullptr, *cartsTextPlain = nullptr,
         *coinToAddTextPlain = nullptr;
    Button *bonusButton = nullptr, *nextButton = nullptr, *nextButtonPlain = nullptr;
    Coin2DParticle_ForMeta* coinFly = nullptr;
    Text *levelText = nullptr, *percentText = nullptr, *coinText = nullptr;
    Image *soundsToggle = nullptr, *hapticToggle = nullptr;
    Button *reviveButton = nullptr, *noThanks = nullptr, *hapticButton = nullptr, *soundsButton = nullptr,
           *shopButton = nullptr;

private:
    // Returns the object through a Ref because the session component does not exist yet when the
    // screens are built.
    static void Add(GameObject* parent, const char* name, Ref<GameObject>& out, bool active) {
        GameObject* go = GameObject::Create(name, parent->GetTransform());
        go->SetActive(active);
        out = go;
    }
    // Holds the screens between their creation and the moment the component is added. The names
    // match the LevelBehaviour fields they are copied to.
    struct {
        Ref<GameObject> gameBoardUI, levelFailedUI, levelBarUI, tapToRestart, revivePanel, coinUI,
            levelCompletedUI, levelCompletedUI_noMeta;
    } session_;
    Ref<GameObject> shopButton_;
};

}  // namespace kl::test
