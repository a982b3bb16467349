// Message dialogs: the manager's callbacks, the mock of tests, the conveniences and the window's
// panel dialog pressed through the UI.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/input/InputState.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"
#include "services/dialogs/DialogManager.h"
#include "services/dialogs/DialogMock.h"
#include "services/dialogs/NativeDialog.h"
#include "uif/ULog.h"

namespace kl::test {
namespace {

// Shared base of both groups of dialog tests: it owns the headless engine and gathers the answers
// in `results`, in the order the callbacks ran. The engine is a member, so it is already built
// when the constructor body sets the screen to 540×960.
class DialogTest : public ::testing::Test {
protected:
    DialogTest() { Screen::SetSize(540, 960); }

    // Installs a mock as the manager's dialog and hands back a reference to it. The reference is
    // taken before the move because `mock` is empty afterwards; the object itself stays where it
    // is on the heap, so the reference holds while the manager keeps this mock.
    DialogMock& UseMock(bool result, float delay = 1) {
        auto mock = std::make_unique<DialogMock>(Manager(), Manager());
        mock->mockResult = result;
        mock->mockCallbackDelay = delay;
        DialogMock& m = *mock;
        Manager().SetDialog(std::move(mock));
        return m;
    }
    DialogManager& Manager() { return DialogManager::Instance(); }
    // The callback captures the fixture, so it must not run after the test has ended.
    DialogManager::Callback Record() {
        return [this](bool r) { results.push_back(r); };
    }
    /// Headless frames last 1/60 s of real time too.
    void Seconds(float s) { engine.RunFrames(static_cast<int64_t>(s * 60 + 0.5f)); }

    Engine engine;
    std::vector<bool> results;
};

TEST_F(DialogTest, TheMockAnswersOnceAfterItsDelay) {
    for (const bool answer : {true, false}) {
        results.clear();
        // The second pass installs a fresh mock and expects the ids 1 and 2 again, so the
        // numbering starts over with the installed dialog although the manager stays the same.
        DialogMock& mock = UseMock(answer);
        const int id = Manager().ShowSelect("Title", "Message", Record());
        EXPECT_EQ(id, 1);
        EXPECT_EQ(Manager().ShowSubmit("Second", Record()), 2);
        // 0.95 s is 57 frames, just short of the mock's 1 s; the 0.1 s below adds 6 more, 63
        // frames or 1.05 s, and both answers are in.
        Seconds(0.95f);
        EXPECT_TRUE(results.empty());
        Seconds(0.1f);
        EXPECT_EQ(results, (std::vector<bool>{answer, answer}));
        // Time well past the delay shows that an answer is not repeated. The mock still lists both
        // dialogs afterwards, though the manager waits for none.
        Seconds(2);
        EXPECT_EQ(results.size(), 2u);
        EXPECT_EQ(Manager().WaitingCount(), 0u);
        ASSERT_EQ(mock.Dialogs().size(), 2u);
        EXPECT_TRUE(mock.Dialogs()[0].select);
        EXPECT_FALSE(mock.Dialogs()[1].select);
    }
}

TEST_F(DialogTest, DismissAnswersNoOnceAndLaterPressesAreIgnored) {
    UseMock(true);
    LogCapture log;
    // Console output is on just around the call, so that the capture has the manager's log line to
    // find.
    ULog::SetConsoleOutput(true);
    const int id = Manager().ShowSelect("Leave?", Record());
    Manager().Dismiss(id);
    ULog::SetConsoleOutput(false);
    // The mock is set to answer true, so this false can come from the dismissal alone.
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_TRUE(log.Contains("Dismiss: 1"));
    Seconds(2);  // the mock's own answer arrives for an id no one waits on
    Manager().OnSubmit(std::to_string(id));
    Manager().Dismiss(id);
    EXPECT_EQ(results, std::vector<bool>{false});
}

TEST_F(DialogTest, ReportsForUnknownOrMalformedIdsAreIgnored) {
    // With a delay of 60 s the mock stays silent for the whole test, and the reports made by hand
    // are the sole source of answers.
    UseMock(true, 60);
    const int id = Manager().ShowSelect("Buy?", Record());
    // "1x" and " 1" are the sharp cases: a lenient parser would read both as 1, the id of the open
    // dialog, and answer it. The last text is too large for any integer type the id could use.
    for (const char* text : {"", "x", "1x", " 1", "99", "-1", "999999999999999999999"})
        Manager().OnSubmit(text);
    EXPECT_TRUE(results.empty());
    // A proper report still gets its answer, which proves that the bad ones did not use up or
    // close the dialog.
    Manager().OnCancel(std::to_string(id));
    EXPECT_EQ(results, std::vector<bool>{false});
}

// The manager has to accept a new dialog while it is still inside the callback of the one before.
TEST_F(DialogTest, ACallbackMayShowTheNextDialog) {
    UseMock(true);
    Manager().ShowSelect("First", [this](bool r) {
        results.push_back(r);
        Manager().ShowSubmit("Second", Record());
    });
    // The second dialog opens about 1 s in and needs its own 1 s delay, so 2.1 s covers both
    // answers.
    Seconds(2.1f);
    EXPECT_EQ(results, (std::vector<bool>{true, true}));
}

TEST_F(DialogTest, TheConveniencesSetTheirLabels) {
    // The delay of 5 s leaves room for the auto-dismiss at 1 s to come first.
    DialogMock& mock = UseMock(true, 5);
    NativeDialog::ShowDialog("Saved");
    NativeDialog::ShowDialog("Shop", "Not enough coins");
    NativeDialog::ShowDialog("Revive", "Watch an ad?", "WATCH", "SKIP", Record());
    const int auto1 = NativeDialog::ShowDialogAutoDismiss("Title", "Gone soon", "OK!", "NOPE", 1, Record());
    ASSERT_EQ(mock.Dialogs().size(), 4u);
    const auto& d = mock.Dialogs();
    EXPECT_FALSE(d[0].select);
    EXPECT_EQ(d[0].message, "Saved");
    EXPECT_EQ(d[0].close, "OK");
    EXPECT_EQ(d[1].title, "Shop");
    EXPECT_TRUE(d[2].select);
    EXPECT_EQ(d[2].decide, "WATCH");
    EXPECT_EQ(d[2].cancel, "SKIP");
    // No close label was passed for this dialog, so "OK" is the default, as it is for the first
    // one.
    EXPECT_EQ(d[2].close, "OK");
    EXPECT_EQ(auto1, 4);
    Seconds(1.1f);  // dismissed before the mock answers
    EXPECT_EQ(results, std::vector<bool>{false});
    // At 6.1 s in all the mock has answered every dialog. One answer is added, for "Revive": the
    // first two have no callback, and the fourth was already answered by its dismissal.
    Seconds(5);
    EXPECT_EQ(results, (std::vector<bool>{false, true}));
}

// The window's dialog, pressed as the player does.
class PanelDialogTest : public DialogTest {
protected:
    /// A tap on the centre of a button of the open dialog (screen = canvas × 0.5 here).
    void Tap(int id, const char* button) {
        // The cast to a reference throws if the installed dialog is another kind, so tests of this
        // fixture must not call UseMock.
        auto* panel = dynamic_cast<PanelDialog&>(Manager().Dialog()).Panel(id);
        // A failed ASSERT leaves just this helper; the calling test goes on and fails at its own
        // checks.
        ASSERT_TRUE(panel);
        GameObject* go = nullptr;
        for (Button* b : panel->GetComponentsInChildren<Button>())
            if (b->GetGameObject()->name == button) go = b->GetGameObject();
        ASSERT_TRUE(go) << button;
        TapAt(go->GetComponent<RectTransform>()->CanvasPosition());
    }
    // Press and release fall in separate frames, so the UI sees the button go down and then come
    // up. The canvas point {100, 1800} becomes (50, 900) on the 540×960 screen.
    void TapAt(Vector2 canvasPoint) {
        engine.InputData().PointerPressed(canvasPoint * 0.5f);
        engine.Frame();
        engine.InputData().PointerReleased(canvasPoint * 0.5f);
        engine.Frame();
    }
    // Collects the labels in the order the buttons are found, which the tests compare too. Each
    // button needs a Text below it, as the result is used unchecked.
    static std::vector<std::string> Labels(GameObject* panel) {
        std::vector<std::string> out;
        for (Button* b : panel->GetComponentsInChildren<Button>())
            out.push_back(b->GetComponentInChildren<Text>()->text);
        return out;
    }
    PanelDialog& Panels() { return dynamic_cast<PanelDialog&>(Manager().Dialog()); }
};

TEST_F(PanelDialogTest, PressesComeBackOnceAndCloseThePanel) {
    const int select = Manager().ShowSelect("Quit", "Leave the level?", Record());
    EXPECT_EQ(Labels(Panels().Panel(select)), (std::vector<std::string>{"NO", "YES"}));
    Tap(select, "Decide");
    EXPECT_EQ(results, std::vector<bool>{true});
    // The panel can no longer be found by its id once the two frames of the tap have run.
    EXPECT_FALSE(Panels().Panel(select));

    const int cancel = Manager().ShowSelect("Leave the level?", Record());
    Tap(cancel, "Cancel");
    EXPECT_EQ(results, (std::vector<bool>{true, false}));

    const int submit = Manager().ShowSubmit("Saved", Record());
    EXPECT_EQ(Labels(Panels().Panel(submit)), std::vector<std::string>{"CLOSE"});
    Tap(submit, "Close");
    EXPECT_EQ(results, (std::vector<bool>{true, false, true}));
    engine.Frame();
    EXPECT_EQ(Panels().OpenCount(), 0u);
}

TEST_F(PanelDialogTest, AnOpenDialogTakesThePressesMeantForTheGame) {
    GameObject* hud = GameObject::Create("HUD");
    hud->AddComponent<RectTransform>();
    hud->AddComponent<Canvas>();
    hud->AddComponent<CanvasScaler>();
    GameObject* go = GameObject::Create("Play", hud->GetTransform());
    // The game's button fills the whole HUD, so a tap anywhere would press it if no dialog were in
    // the way.
    go->AddComponent<RectTransform>()->Stretch();
    go->AddComponent<Image>();
    int plays = 0;
    go->AddComponent<Button>()->onClick.AddListener([&] { ++plays; });

    const int id = Manager().ShowSubmit("Title", "Message", Record());
    TapAt({100, 1800});  // beside the box, on the backdrop
    EXPECT_EQ(plays, 0);
    Manager().Dismiss(id);
    // The frame lets the dismissed panel go before the next tap.
    engine.Frame();
    EXPECT_EQ(results, std::vector<bool>{false});
    // The same point now reaches the game's button, so it was the dialog that held the first tap
    // back.
    TapAt({100, 1800});
    EXPECT_EQ(plays, 1);
}

TEST_F(PanelDialogTest, DialogsEndWithTheManager) {
    Manager().ShowSubmit("Saved", Record());
    GameObject* panel = Panels().Panel(1);
    ASSERT_TRUE(panel);
    // The reference tells whether the object still lives; the raw pointer must not be used once
    // the panel is destroyed.
    const Ref<GameObject> ref(panel);
    Destroy(Manager().GetGameObject());
    engine.Frame();
    engine.Frame();
    EXPECT_FALSE(ref);
    // A dialog that ends with its manager gives no answer at all, unlike a dismissed one, which
    // answers false.
    EXPECT_TRUE(results.empty());
}

}  // namespace
}  // namespace kl::test
