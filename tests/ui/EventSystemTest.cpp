/*
 * Feeds pointer input into a running engine and checks who receives it: a button, the topmost of
 * overlapping objects, or a paged scroll view. Each input change is followed by a frame, so the
 * checks see what it led to. Points given to InputData are screen pixels, half the canvas units
 * used to place elements; Tap and Drag take canvas units and halve them. Click counts and logs
 * build up through a test unless cleared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiTestScene.h"
#include "platform/ui/PagedScrollView.h"

namespace kl {
namespace {

// Records the pointer notices its object receives.
class NoticeLog final : public Behaviour {
public:
    std::vector<std::string> seen;
    void OnPointerDown(const PointerEventData&) override { seen.push_back("down"); }
    void OnPointerUp(const PointerEventData&) override { seen.push_back("up"); }
    void OnPointerClick(const PointerEventData&) override { seen.push_back("click"); }
};

TEST(EventSystem, ButtonClicksOnlyWhileInteractable) {
    test::UiScene ui;
    Button* button = ui.Add<Button>("Play", {540, 400}, {400, 150});
    button->GetGameObject()->AddComponent<Image>();
    Image* label = ui.Add<Image>("Icon", {540, 400}, {100, 100}, button->GetTransform());
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });

    ui.Tap({540, 400});
    EXPECT_EQ(clicks, 1);
    ui.Tap({600, 420});  // on the icon inside: the press goes to the button
    EXPECT_EQ(clicks, 2);
    ui.Tap({100, 100});  // beside it
    EXPECT_EQ(clicks, 2);

    button->SetInteractable(false);
    ui.Tap({540, 400});
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(button->GetComponent<Image>()->Tint(), button->colors.disabledColor);
    button->SetInteractable(true);
    ui.Tap({540, 400});
    EXPECT_EQ(clicks, 3);

    // Pressed on the button but released elsewhere: no click. Dragged and back: no click either.
    ui.engine.InputData().PointerPressed({270, 200});
    ui.engine.Frame();
    EXPECT_TRUE(button->IsPressed());
    // (20, 20) on screen is (40, 40) on the canvas, outside the button, which spans x 340 to 740
    // and y 325 to 475.
    ui.engine.InputData().PointerReleased({20, 20});
    ui.engine.Frame();
    ui.engine.InputData().PointerPressed({270, 200});
    ui.engine.Frame();
    // Canvas point (400, 400) is still over the button: the move of 70 pixels alone makes the
    // press a drag, and returning to the pressed point does not bring the click back.
    ui.engine.InputData().PointerMoved({200, 200});
    ui.engine.Frame();
    ui.engine.InputData().PointerReleased({270, 200});
    ui.engine.Frame();
    EXPECT_EQ(clicks, 3);

    // Listeners removed before reuse stay removed.
    button->onClick.RemoveAllListeners();
    ui.Tap({540, 400});
    EXPECT_EQ(clicks, 3);
    (void)label;
}

TEST(EventSystem, TopMostRaycastTargetTakesThePress) {
    test::UiScene ui;
    NoticeLog* back = ui.Add<NoticeLog>("Back", {540, 960}, {800, 800});
    back->GetGameObject()->AddComponent<Image>();
    // A sibling added later lies above the earlier one, so it wins where the two overlap.
    NoticeLog* front = ui.Add<NoticeLog>("Front", {540, 960}, {200, 200});
    front->GetGameObject()->AddComponent<Image>();

    ui.Tap({540, 960});
    EXPECT_EQ(front->seen, (std::vector<std::string>{"down", "up", "click"}));
    EXPECT_TRUE(back->seen.empty());

    // Not a raycast target: the press falls through to what lies below.
    front->GetComponent<Image>()->raycastTarget = false;
    ui.Tap({540, 960});
    EXPECT_EQ(back->seen.size(), 3u);

    // A second canvas with a higher sorting order is above the first whatever the hierarchy.
    front->GetComponent<Image>()->raycastTarget = true;
    GameObject* popupGo = GameObject::Create("Popup");
    popupGo->AddComponent<RectTransform>();
    Canvas* popup = popupGo->AddComponent<Canvas>();
    popupGo->AddComponent<CanvasScaler>();
    popup->sortingOrder = 5;
    NoticeLog* cover = ui.Add<NoticeLog>("Cover", {540, 960}, {1080, 1920}, popupGo->GetTransform());
    cover->GetGameObject()->AddComponent<Image>();
    // The log still holds the first tap; left uncleared, it could not show that the cover kept
    // this press from the front object.
    front->seen.clear();
    ui.Tap({540, 960});
    EXPECT_EQ(cover->seen.size(), 3u);
    EXPECT_TRUE(front->seen.empty());
    EXPECT_TRUE(EventSystem::Current().IsPointerOverGameObject());

    // A disabled canvas neither draws nor takes presses.
    popup->SetEnabled(false);
    ui.Tap({540, 960});
    EXPECT_EQ(front->seen.size(), 3u);
}

class PagedScrollViewTest : public ::testing::Test {
protected:
    test::UiScene ui;
    PagedScrollView* view = nullptr;
    std::vector<int> changed, ended;
    int started = 0;

    void SetUp() override {
        view = ui.Add<PagedScrollView>("Pages", {540, 960}, {1000, 600});
        view->GetGameObject()->AddComponent<Image>();
        GameObject* content = GameObject::Create("Content", view->GetTransform());
        auto* crt = content->AddComponent<RectTransform>();
        crt->anchorMin = crt->anchorMax = crt->pivot = {0, 0.5f};
        // Away from x = 0, where page 0 rests. The first test expects 0 after the single frame run
        // below, so the view has to place its content itself.
        crt->anchoredPosition = {-500, 0};
        for (int i = 0; i < 3; ++i) {
            GameObject* page = GameObject::Create("Page" + std::to_string(i), content->GetTransform());
            page->AddComponent<RectTransform>()->sizeDelta = {1000, 600};
        }
        view->content = crt;
        // Listening starts before the first frame, so a notice raised by the initial placement
        // would show up in the exact lists the tests expect.
        view->onPageChanged.AddListener([this](int p) { changed.push_back(p); });
        view->onChangeEnded.AddListener([this](int p) { ended.push_back(p); });
        view->onChangeStarted.AddListener([this] { ++started; });
        ui.engine.Frame();
    }

    // A horizontal drag across the view in canvas units, over a few frames.
    void Drag(float dx) {
        const Vector2 from(540 * 0.5f, 960 * 0.5f);
        ui.engine.InputData().PointerPressed(from);
        ui.engine.Frame();
        ui.engine.InputData().PointerMoved(from + Vector2(dx * 0.25f, 0));
        ui.engine.Frame();
        ui.engine.InputData().PointerMoved(from + Vector2(dx * 0.5f, 0));
        ui.engine.Frame();
        // Released where the last move ended, so the release adds no distance. For dx = -400 the
        // pointer goes from x 270 to 170, then 70.
        ui.engine.InputData().PointerReleased(from + Vector2(dx * 0.5f, 0));
        ui.engine.Frame();
    }
    // Page n rests at -1000 * n, one page width further left each time.
    float ContentX() const { return view->content->anchoredPosition.x; }
};

TEST_F(PagedScrollViewTest, SwipesTurnPagesAndShortDragsSnapBack) {
    EXPECT_EQ(view->PageCount(), 3);
    EXPECT_EQ(view->CurrentPage(), 0);
    EXPECT_FLOAT_EQ(ContentX(), 0);

    Drag(-400);  // a swipe to the left: the next page
    EXPECT_EQ(view->CurrentPage(), 1);
    // The page change is reported by the time the drag is over, before the frames in which the
    // content settles.
    EXPECT_EQ(changed, (std::vector<int>{1}));
    ui.engine.RunFrames(120);
    EXPECT_FLOAT_EQ(ContentX(), -1000);
    EXPECT_EQ(ended, (std::vector<int>{1}));
    EXPECT_EQ(started, 1);

    Drag(60);  // too short: back to page 1, no page change
    ui.engine.RunFrames(120);
    EXPECT_EQ(view->CurrentPage(), 1);
    EXPECT_EQ(changed.size(), 1u);
    EXPECT_FLOAT_EQ(ContentX(), -1000);

    // No frame runs between the two calls: the first goes from page 1 to 2, and the second adds no
    // notice, so 2 is listed once.
    view->NextPage();
    view->NextPage();  // clamped at the last page
    ui.engine.RunFrames(120);
    EXPECT_EQ(changed, (std::vector<int>{1, 2}));
    EXPECT_FLOAT_EQ(ContentX(), -2000);
}

TEST_F(PagedScrollViewTest, SuspendedViewNeitherSnapsNorDrags) {
    view->SetSnappingSuspended(true);
    // Lies between the resting places 0 and -1000, so a snap or a drag would show as movement.
    view->content->anchoredPosition.x = -300;  // the game's own animation moves the pages
    Drag(-400);
    ui.engine.RunFrames(60);
    EXPECT_EQ(view->CurrentPage(), 0);
    EXPECT_FLOAT_EQ(ContentX(), -300);
    EXPECT_TRUE(changed.empty());

    view->SetSnappingSuspended(false);
    // Page 0 is already current, yet the content still has to travel from -300 to 0, and the end
    // of that move is reported once.
    view->GoToPage(0);
    ui.engine.RunFrames(120);
    EXPECT_FLOAT_EQ(ContentX(), 0);
    EXPECT_EQ(ended, (std::vector<int>{0}));
}

}  // namespace
}  // namespace kl
