// The small helpers of the service screens.

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/core/Application.h"
#include "platform/core/Engine.h"
#include "platform/ui/Graphic.h"
#include "services/util/AppNameUpdator.h"
#include "services/util/EnumUtils.h"
#include "services/util/LogDisplay.h"
#include "services/util/TransformUtil.h"

namespace kl::test {
namespace {

// The name is inserted in capitals at each place where the placeholder stands. "This App" is
// replaced only when the text has no "THIS APP", so a text with both keeps the mixed form, and the
// all-lower-case form is left alone.
TEST(ConsentScreenUtils, TheAppNamePlaceholderBecomesTheProductName) {
    struct Case {
        const char *text, *expected;
    };
    for (const Case c : {Case{"THIS APP uses data. THIS APP asks.", "KARTLINE uses data. KARTLINE asks."},
                         Case{"This App uses data", "KARTLINE uses data"},
                         Case{"THIS APP and This App", "KARTLINE and This App"},  // the upper form wins
                         Case{"this app", "this app"}, Case{"", ""}})
        EXPECT_EQ(AppNameUpdator::Apply(c.text, "Kartline"), c.expected) << c.text;

    Engine engine;
    // The identity and the text are both set before the object is activated, because the component
    // rewrites the text when it becomes active.
    Application::SetIdentity("kartline", "Kartline");
    GameObject* go = GameObject::Create("Body");
    go->SetActive(false);
    go->AddComponent<Text>()->text = "THIS APP shows ads.";
    go->AddComponent<AppNameUpdator>();
    go->SetActive(true);
    EXPECT_EQ(go->GetComponent<Text>()->text, "KARTLINE shows ads.");
}

// Calls ShowLog once for each kind, then with a value beyond the three known ones.
TEST(ConsentScreenUtils, TheLogDisplayColoursItsTitleByKind) {
    Engine engine;
    GameObject* go = GameObject::Create("Log");
    auto* display = go->AddComponent<LogDisplay>();
    display->title = GameObject::Create("Title", go->GetTransform())->AddComponent<Text>();
    display->message = GameObject::Create("Message", go->GetTransform())->AddComponent<Text>();
    const std::pair<LogType, Color> cases[] = {
        {LogType::Log, Color::Green()}, {LogType::Warning, Color::Yellow()}, {LogType::Error, Color::Red()}};
    for (const auto& [type, color] : cases) {
        display->ShowLog(type, "Ads", "loaded");
        EXPECT_EQ(display->title->color, color);
        EXPECT_EQ(display->title->text, "Ads");
        EXPECT_EQ(display->message->text, "loaded");
    }
    try {
        // The value 3 is one past Error, the last kind, and must be refused with an exception that
        // names the parameter.
        display->ShowLog(static_cast<LogType>(3), "x", "y");
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("logType"), std::string::npos);
    }
    // The title still shows "Ads" from the loop, which means that the kind is checked before any
    // text is written.
    EXPECT_EQ(display->title->text, "Ads");  // a refused entry changes nothing
}

TEST(ConsentScreenUtils, TransformAndEnumHelpers) {
    Engine engine;
    GameObject* parent = GameObject::Create("List");
    for (int i = 0; i < 3; ++i) GameObject::Create("Row", parent->GetTransform());
    TransformUtil::DestroyAllChildren(parent->GetTransform());
    // The children are counted after a frame because their removal may not be complete when
    // DestroyAllChildren returns.
    engine.Frame();
    EXPECT_EQ(parent->GetTransform()->ChildCount(), 0);

    auto* rect = RectTransform::AddPinned(GameObject::Create("Box"), {0.5f, 0.5f}, {0, 0}, {200, 100});
    // Each setter changes one side and keeps the other: 200x100 becomes 320x100, then 320x40.
    TransformUtil::SetWidth(rect, 320);
    EXPECT_EQ(rect->GetRect().Size(), Vector2(320, 100));
    TransformUtil::SetHeight(rect, 40);
    EXPECT_EQ(rect->GetRect().Size(), Vector2(320, 40));

    // Names and values come in the same order, so the two lists can be paired by index.
    EXPECT_EQ(EnumUtils::GetNames<LogType>(), (std::vector<std::string>{"Log", "Warning", "Error"}));
    EXPECT_EQ(EnumUtils::GetValues<LogType>(),
              (std::vector<LogType>{LogType::Log, LogType::Warning, LogType::Error}));
}

}  // namespace
}  // namespace kl::test
