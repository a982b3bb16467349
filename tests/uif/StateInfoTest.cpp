/*
 * Exercises the state and names of one UI element, the visuals that follow them, and a back
 * button, on a small tree of Canvas, Row and Buy. UIFStateInfo takes its key from the transform at
 * Init, reads a stored record under that key if there is one, and reports changes through two
 * events, which the fixture writes down as text so that order and old values can be compared in
 * one go. Elements with deviceSave set share records through the static save store, so the fixture
 * empties it before and after each test.
 */
#include <gtest/gtest.h>

#include "platform/core/Application.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"
#include "support/ScratchDir.h"
#include "uif/BackButton.h"
#include "uif/UIFSaveController.h"
#include "uif/UIFSetting.h"
#include "uif/UIFStateInfo.h"

namespace kl {
namespace {

class UIFStateInfoTest : public ::testing::Test {
protected:
    // Writing on modification is off, so changes made by the tests stay in the loaded store and do
    // not reach the disk.
    void SetUp() override {
        Application::SetPersistentDataPath(dir.Path());
        std::string error;
        ASSERT_TRUE(UIFSetting::Configure("Tst6k9", "TestSalt14chrs", error)) << error;
        UIFSaveController::DiscardLoadedData();
        UIFSaveController::SetWriteOnModification(false);
        GameObject* canvas = GameObject::Create("Canvas");
        canvas->AddComponent<Canvas>();
        row = GameObject::Create("Row", canvas->GetTransform());
        buy = GameObject::Create("Buy", row->GetTransform());
    }
    void TearDown() override {
        UIFSaveController::DiscardLoadedData();
        UIFSetting::ResetConfiguration();
    }
    // Records every state and name event as text.
    void Listen(UIFStateInfo& info) {
        // Written as new<old with the numbers of UIFState: Normal 0, Locked 1, Hidden 2, Selected
        // 3. "state 3<1" is a change from Locked to Selected.
        info.OnStateChange.Add([this](UIFState now, UIFState old) {
            events.push_back("state " + std::to_string(int(now)) + "<" + std::to_string(int(old)));
        });
        info.OnNameStateChange.Add(
            [this](const std::string& k, const std::string& v, const std::string& old) {
                events.push_back(k + "=" + v + "<" + old);
            });
    }

    test::ScratchDir dir;
    Engine engine;
    GameObject* row = nullptr;
    GameObject* buy = nullptr;
    std::vector<std::string> events;
};

TEST_F(UIFStateInfoTest, KeysComeFromTheTreeUpToTheCanvasOrTheManualName) {
    // The key is built from the element upwards, each name after a ~, and stops before the canvas,
    // whose own name is left out. Renaming or moving an object therefore changes its key.
    EXPECT_EQ(GetUniqueNameForTransform(buy->GetTransform(), TransformUniqueNameMode::TransformTreeForFixed,
                                        "", ""),
              "~Buy~Row");
    // The last argument wins if it holds more than whitespace; " " does not, so "own" is used. A
    // mode outside the enumeration gives an empty key.
    EXPECT_EQ(
        GetUniqueNameForTransform(buy->GetTransform(), TransformUniqueNameMode::ManualUniqueName, "own", " "),
        "own");
    EXPECT_EQ(
        GetUniqueNameForTransform(buy->GetTransform(), TransformUniqueNameMode::ManualUniqueName, "own", "x"),
        "x");
    EXPECT_EQ(
        GetUniqueNameForTransform(buy->GetTransform(), static_cast<TransformUniqueNameMode>(7), "own", "x"),
        "");
}

TEST_F(UIFStateInfoTest, StateChangesAreAnnouncedOnceAndTheSameStateDoesNothing) {
    UIFStateInfo info;
    // Before Init there is no transform and so no key: setting a state has to throw.
    EXPECT_THROW(info.SetState(UIFState::Normal), UIFNotPreparedError);
    info.deviceSave = true;
    // Subscribed before Init, because Init itself announces the starting state.
    Listen(info);
    info.Init(buy->GetTransform());
    EXPECT_EQ(info.State(), UIFState::Locked);  // the default
    info.SetState(UIFState::Selected);
    info.SetState(UIFState::Selected);
    // Init reports the default with the same value as old and new. The second SetState to Selected
    // adds nothing.
    EXPECT_EQ(events, (std::vector<std::string>{"state 1<1", "state 3<1"}));
}

TEST_F(UIFStateInfoTest, AStoredElementTakesItsStateAndReplaysItsValues) {
    {
        // The first object is gone before the second one starts, so the values can only pass
        // through the store, under the key both derive from the same transform.
        UIFStateInfo first;
        first.deviceSave = true;
        first.Init(buy->GetTransform());
        first.SetName("colour", "red");
        first.SetName("size", "big");
        first.SetState(UIFState::Normal);
    }
    UIFStateInfo again;
    again.deviceSave = true;
    // Differs from the stored state on purpose: if the stored record were ignored, Hidden would
    // show up below.
    again.defaultState = UIFState::Hidden;
    Listen(again);
    again.Init(buy->GetTransform());
    EXPECT_EQ(again.State(), UIFState::Normal);
    // The names are replayed in the order they were first set and before the state. Old equals new
    // in each event, which marks a replay and not a change.
    EXPECT_EQ(events, (std::vector<std::string>{"colour=red<red", "size=big<big", "state 0<0"}));
}

TEST_F(UIFStateInfoTest, NamesChangeOnlyWhenTheValueIsNew) {
    UIFStateInfo info;
    info.Init(buy->GetTransform());
    // Subscribed after Init this time, so the starting state is not among the events.
    Listen(info);
    info.SetName("k", "a");  // a new key: appended, announced with "" as the old value
    info.SetName("k", "a");  // the same value: nothing
    info.SetName("k", "b");
    EXPECT_EQ(info.GetName("k"), "b");
    // An unknown key reads as an empty string, as a key with an empty value would; DoesKeyExist is
    // the call that tells them apart.
    EXPECT_EQ(info.GetName("other"), "");
    EXPECT_EQ(events, (std::vector<std::string>{"k=a<", "k=b<a"}));
    EXPECT_THROW(info.SetName("  ", "v"), UIFInvalidOperationError);
    info.ClearNames();
    EXPECT_FALSE(info.DoesKeyExist("k"));
}

TEST_F(UIFStateInfoTest, OnlyTheFlaggedSelectionKindsApply) {
    GameObject* selected = GameObject::Create("Selected");
    GameObject* locked = GameObject::Create("Locked");
    GameObject* picture = GameObject::Create("Picture");
    auto* image = picture->AddComponent<Image>();
    image->color = Color(0.2f, 0.4f, 0.6f, 1);
    struct Case {
        // A mask with one bit for each kind of selection. The data for both kinds is filled in
        // each time, so only the mask decides what changes.
        int actions;
        bool selectedShown, lockedShown;
        Color colour;
    };
    const Color green(0, 1, 0, 1);
    for (const Case& c :
         {Case{SelectionBit(SelectionAction::ModifyColor), true, true, green},
          Case{SelectionBit(SelectionAction::ShowHideObject), true, false, Color(0.2f, 0.4f, 0.6f, 1)}}) {
        SCOPED_TRACE(c.actions);
        // Both cases share the same objects, so what the previous one did must be undone first.
        selected->SetActive(true);
        locked->SetActive(true);
        image->color = Color(0.2f, 0.4f, 0.6f, 1);
        UIFStateRenderDesc desc;
        desc.actionToDo = c.actions;
        desc.objectSelections.objects = {ObjectSelection{.selectedObject = selected, .lockedObject = locked}};
        // No colours are given, so the green expected for Selected is the default of
        // ColoredSelection.
        desc.selectableGraphics.coloredUIs.push_back(ColoredSelection{.graphic = Ref<Graphic>(image)});
        desc.selectableGraphics.appearTweenDuration = 0.1f;
        desc.Init();
        desc.ApplyChangeOnVisual(UIFState::Selected);
        // The 12 frames have to outlast the fade of 0.1 s, which takes about 8.3 ms a frame on
        // average. With a longer fade the colour would be compared halfway.
        for (int i = 0; i < 12; ++i) engine.Frame();  // the fade runs in real time
        EXPECT_EQ(selected->ActiveSelf(), c.selectedShown);
        EXPECT_EQ(locked->ActiveSelf(), c.lockedShown);
        EXPECT_EQ(image->color, c.colour);
    }
}

TEST_F(UIFStateInfoTest, BackButtonClosesItsPage) {
    GameObject* page = GameObject::Create("Page");
    GameObject* go = GameObject::Create("Back");
    // Kept inactive while the components are added and linked, so that BackButton has both its
    // button and its page when it is activated.
    go->SetActive(false);
    auto* button = go->AddComponent<Button>();
    auto* back = go->AddComponent<BackButton>();
    back->btn = button;
    back->targetPage = page;
    go->SetActive(true);
    button->onClick.Invoke();
    EXPECT_FALSE(page->ActiveSelf());
}

}  // namespace
}  // namespace kl
