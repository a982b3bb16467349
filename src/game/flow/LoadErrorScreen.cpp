/*
 * Builds a full-screen error overlay from code and runs the caller's retry at most once. Show
 * assembles the canvas, backdrop and message, and adds a button only when there is a retry to run.
 * A press goes through Retry, which closes the screen before it calls back.
 */
#include "game/flow/LoadErrorScreen.h"

#include "platform/core/Engine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"

namespace kl {

namespace {
constexpr int kSortingOrder = 1000;  // above the HUD and the loading screen

Text* AddText(GameObject* go, std::string text, int size) {
    auto* t = go->AddComponent<Text>();
    t->text = std::move(text);
    t->fontSize = size;
    t->shadowColor = Color(0, 0, 0, 0.4f);
    return t;
}
}  // namespace

LoadErrorScreen* LoadErrorScreen::Show(Transform* parent, std::string message, std::function<void()> retry) {
    GameObject* root = parent ? GameObject::Create("Load Error", parent) : GameObject::Create("Load Error");
    root->AddComponent<RectTransform>();
    auto* canvas = root->AddComponent<Canvas>();
    canvas->sortingOrder = kSortingOrder;
    root->AddComponent<CanvasScaler>();
    auto* screen = root->AddComponent<LoadErrorScreen>();
    // Copied here because the label below takes the original by move.
    screen->message_ = message;
    screen->retry_ = std::move(retry);

    // The dim backdrop also takes every press, so nothing behind it reacts.
    GameObject* backdrop = GameObject::Create("Backdrop", root->GetTransform());
    backdrop->AddComponent<RectTransform>()->Stretch();
    backdrop->AddComponent<Image>()->color = Color(0.08f, 0.1f, 0.16f, 0.96f);

    GameObject* text = GameObject::Create("Message", root->GetTransform());
    RectTransform::AddPinned(text, {0.5f, 0.5f}, {0, 180}, {940, 300});
    AddText(text, std::move(message), 56);

    if (screen->retry_) {
        GameObject* buttonGo = GameObject::Create("Retry", root->GetTransform());
        RectTransform::AddPinned(buttonGo, {0.5f, 0.5f}, {0, -120}, {460, 150});
        buttonGo->AddComponent<Image>()->color = Color(1.0f, 0.74f, 0.2f);
        auto* button = buttonGo->AddComponent<Button>();
        screen->retryButton_ = button;
        // The listener holds a Ref and checks it, so a press after the screen is gone does
        // nothing.
        button->onClick.AddListener([self = Ref<LoadErrorScreen>(screen)] {
            if (self) self->Retry();
        });
        GameObject* label = GameObject::Create("Label", buttonGo->GetTransform());
        label->AddComponent<RectTransform>()->Stretch();
        AddText(label, kRetryLabel, 64);
    }
    return screen;
}

Button* LoadErrorScreen::RetryButton() const {
    return retryButton_.Get();
}

void LoadErrorScreen::Retry() {
    // Taken into a local first, so the callback no longer depends on this screen and can put up a
    // new one if the load fails again. Clearing the member makes a second call find nothing to
    // run.
    std::function<void()> retry = std::move(retry_);
    retry_ = {};
    Close();
    if (retry) retry();
}

void LoadErrorScreen::Close() {
    GameObject* go = GetGameObject();
    if (go->IsPendingDestroy()) return;
    // Destruction is only pending after Destroy, so switching the object off first hides the
    // screen and stops it taking presses at once.
    go->SetActive(false);
    Destroy(go);
}

}  // namespace kl
