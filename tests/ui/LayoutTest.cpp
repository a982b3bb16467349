#include <gtest/gtest.h>

#include <cmath>

#include "UiTestScene.h"

namespace kl {
namespace {

TEST(CanvasScaler, ScaleForScreenSizes) {
    struct Case {
        Vector2 screen;
        float match;
        float scale;
    };
    const Case cases[] = {
        {{1080, 1920}, 0, 1.0f},
        {{540, 960}, 0, 0.5f},
        {{540, 960}, 1, 0.5f},
        {{1080, 2400}, 0, 1.0f},
        {{1080, 2400}, 1, 1.25f},
        {{1080, 2400}, 0.5f, std::sqrt(1.25f)},
        {{1440, 1920}, 0.6f, std::pow(4.0f / 3.0f, 0.4f)},
        {{0, 0}, 0, 1.0f},
    };
    for (const Case& c : cases) {
        CanvasScaler scaler;
        scaler.matchWidthOrHeight = c.match;
        EXPECT_NEAR(scaler.ScaleFor(c.screen), c.scale, 1e-4f)
            << c.screen.x << "x" << c.screen.y << " match " << c.match;
    }
    CanvasScaler constant;
    constant.uiScaleMode = ScaleMode::ConstantPixelSize;
    constant.scaleFactor = 2;
    EXPECT_EQ(constant.ScaleFor({300, 300}), 2);
}

TEST(RectTransform, AnchorsPivotAndOffsetsPlaceTheRect) {
    test::UiScene ui;
    EXPECT_EQ(ui.canvas->CanvasSize(), Vector2(1080, 1920));

    // A bar stretched along the top, 40 units in from each side, 100 high, hanging from the top.
    Image* bar = ui.Add("Bar", {0, 0}, {0, 0});
    RectTransform* rt = bar->GetRectTransform();
    rt->anchorMin = {0, 1};
    rt->anchorMax = {1, 1};
    rt->pivot = {0.5f, 1};
    rt->sizeDelta = {-80, 100};
    rt->anchoredPosition = {0, -20};
    EXPECT_EQ(rt->GetRect(), (Rect{-500, -100, 1000, 100}));
    Quad2 c = rt->CanvasCorners();
    EXPECT_NEAR(c[0].x, 40, 1e-3f);
    EXPECT_NEAR(c[0].y, 1800, 1e-3f);
    EXPECT_NEAR(c[2].x, 1040, 1e-3f);
    EXPECT_NEAR(c[2].y, 1900, 1e-3f);

    // A child at its parent's right end, pivot right-centre, scaled by its Transform about the pivot.
    Image* fill = ui.Add("Fill", {0, 0}, {200, 50}, bar->GetTransform());
    RectTransform* frt = fill->GetRectTransform();
    frt->anchorMin = frt->anchorMax = {1, 0.5f};
    frt->pivot = {1, 0.5f};
    frt->anchoredPosition = {-10, 0};
    fill->GetTransform()->SetLocalScale({2, 2, 1});
    c = frt->CanvasCorners();
    EXPECT_NEAR(c[2].x, 1030, 1e-3f);  // right edge stays at the pivot
    EXPECT_NEAR(c[0].x, 630, 1e-3f);   // 200 wide, doubled
    EXPECT_NEAR(c[0].y, 1800, 1e-3f);  // 50 high doubled about the bar's middle (1850)
    EXPECT_NEAR(c[2].y, 1900, 1e-3f);

    // Setting a size keeps the anchors and changes the delta.
    rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 600);
    EXPECT_FLOAT_EQ(rt->sizeDelta.x, -480);
    EXPECT_FLOAT_EQ(rt->GetRect().width, 600);

    // On screen the canvas is scaled by 0.5 (540×960).
    Quad2 screen;
    ASSERT_TRUE(ScreenCornersOf(*rt, screen));
    EXPECT_NEAR(screen[2].y, 950, 1e-3f);

    // Putting the scaled child over a screen point (as UI over a projected world point).
    const auto target = ui.canvas->ScreenToCanvasPoint({100, 200});
    ASSERT_TRUE(target);
    frt->SetCanvasPosition(*target);
    EXPECT_NEAR(frt->CanvasPosition().x, 200, 1e-3f);
    EXPECT_NEAR(frt->CanvasPosition().y, 400, 1e-3f);
    ASSERT_TRUE(ScreenCornersOf(*frt, screen));
    EXPECT_NEAR(screen[2].x, 100, 1e-3f);  // the pivot is the right-middle point
    EXPECT_NEAR((screen[2].y + screen[3].y) * 0.5f, 200, 1e-3f);
}

TEST(Canvas, CanvasesAndGraphicsGetTheRectTransformTheyNeed) {
    Engine engine;
    GameObject* root = GameObject::Create("Canvas");
    root->AddComponent<Canvas>();
    GameObject* child = GameObject::Create("Panel", root->GetTransform());
    child->AddComponent<Image>();
    ASSERT_TRUE(root->GetComponent<RectTransform>());
    ASSERT_TRUE(child->GetComponent<RectTransform>());
    EXPECT_EQ(EventSystem::Current().CollectDrawList().size(), 1u);
}

float Area(const std::vector<UIVertex>& tris) {
    float a = 0;
    for (size_t i = 0; i + 2 < tris.size(); i += 3) {
        const Vector2 p = tris[i].position, q = tris[i + 1].position, r = tris[i + 2].position;
        a += std::abs((q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x)) * 0.5f;
    }
    return a;
}

TEST(Image, FillCoversTheFilledShareOfTheRect) {
    test::UiScene ui;
    Image* img = ui.Add("Bar", {500, 500}, {400, 100});
    img->type = ImageType::Filled;
    struct Case {
        FillMethod method;
        int origin;
        float amount;
    };
    const Case cases[] = {{FillMethod::Horizontal, 0, 0.25f}, {FillMethod::Horizontal, 1, 0.7f},
                          {FillMethod::Vertical, 0, 0.5f},    {FillMethod::Radial360, 0, 0.25f},
                          {FillMethod::Radial360, 2, 0.75f},  {FillMethod::Radial360, 0, 1.0f},
                          {FillMethod::Radial360, 0, 0.0f},   {FillMethod::Horizontal, 0, 1.5f}};
    for (const Case& c : cases) {
        img->fillMethod = c.method;
        img->fillOrigin = c.origin;
        img->fillAmount = c.amount;
        std::vector<UIVertex> tris;
        img->BuildGeometry(tris);
        // Radial fills sweep by angle: their share of the area equals the amount on a square,
        // at whole quarters, so they are checked on a square below.
        if (c.method == FillMethod::Radial360) continue;
        EXPECT_NEAR(Area(tris), 40000 * std::min(1.0f, c.amount), 1)
            << static_cast<int>(c.method) << " " << c.amount;
    }
    img->GetRectTransform()->sizeDelta = {200, 200};
    for (const Case& c : cases) {
        if (c.method != FillMethod::Radial360) continue;
        img->fillMethod = c.method;
        img->fillOrigin = c.origin;
        img->fillAmount = c.amount;
        std::vector<UIVertex> tris;
        img->BuildGeometry(tris);
        EXPECT_NEAR(Area(tris), 40000 * c.amount, 1) << c.amount;
    }

    // Right-origin horizontal fill keeps the right edge.
    img->GetRectTransform()->sizeDelta = {400, 100};
    img->fillMethod = FillMethod::Horizontal;
    img->fillOrigin = 1;
    img->fillAmount = 0.25f;
    std::vector<UIVertex> tris;
    img->BuildGeometry(tris);
    float minX = 1e9f, maxX = -1e9f;
    for (const UIVertex& v : tris) {
        minX = std::min(minX, v.position.x);
        maxX = std::max(maxX, v.position.x);
    }
    EXPECT_FLOAT_EQ(maxX, 200);
    EXPECT_FLOAT_EQ(minX, 100);
}

TEST(Image, RadialQuarterFromTheBottomSweepsClockwiseIntoTheLeftHalf) {
    test::UiScene ui;
    Image* img = ui.Add("Dial", {500, 500}, {200, 200});
    img->type = ImageType::Filled;
    img->fillMethod = FillMethod::Radial360;
    img->fillOrigin = 0;
    img->fillAmount = 0.25f;
    std::vector<UIVertex> tris;
    img->BuildGeometry(tris);
    for (const UIVertex& v : tris) {
        EXPECT_LE(v.position.x, 1e-3f);
        EXPECT_LE(v.position.y, 1e-3f);
    }
}

TEST(RectTransform, TheDrawListPlacesEveryPictureWhereItsOwnCornersSay) {
    // The list is placed walking down the tree; each element alone climbs to its canvas. Both
    // must agree to the bit: stretched and rotated parents, a nested canvas, a plain object between.
    test::UiScene ui;
    Image* bar = ui.Add("Bar", {0, 0}, {-80, 100});
    RectTransform* rt = bar->GetRectTransform();
    rt->anchorMin = {0, 1};
    rt->anchorMax = {1, 1};
    rt->pivot = {0.5f, 1};
    bar->GetTransform()->SetLocalEulerAngles({0, 0, 12.5f});
    Image* fill = ui.Add("Fill", {-10, 3}, {200, 50}, bar->GetTransform());
    fill->GetRectTransform()->anchorMin = {0.25f, 0};
    fill->GetRectTransform()->anchorMax = {1, 0.5f};
    fill->GetTransform()->SetLocalScale({1.5f, 0.75f, 1});
    Image* inner = ui.Add("Inner", {7, 9}, {30, 20}, fill->GetTransform());
    inner->GetGameObject()->AddComponent<Canvas>();
    Image* deep = ui.Add("Deep", {1, 2}, {10, 10}, inner->GetTransform());
    GameObject* plain = GameObject::Create("Plain", deep->GetTransform());
    ui.Add("Below", {300, 400}, {60, 60}, plain->GetTransform());

    const std::vector<UIDrawItem> list = ui.engine.GetSystem<EventSystem>().CollectDrawList();
    ASSERT_EQ(list.size(), 5u);
    for (const UIDrawItem& item : list) {
        Quad2 own;
        ASSERT_TRUE(ScreenCornersOf(*item.graphic->GetRectTransform(), own));
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(item.screen[i].x, own[i].x) << item.graphic->GetGameObject()->name << " corner " << i;
            EXPECT_EQ(item.screen[i].y, own[i].y) << item.graphic->GetGameObject()->name << " corner " << i;
        }
    }
}

}  // namespace
}  // namespace kl
