#pragma once
// A portrait screen with one overlay canvas scaled from 1080×1920, and helpers to add elements.

#include "platform/core/Engine.h"
#include "platform/input/InputState.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"

namespace kl::test {

struct UiScene {
    Engine engine;
    Canvas* canvas = nullptr;

    UiScene() {
        Screen::SetSize(540, 960);
        GameObject* go = GameObject::Create("Canvas");
        go->AddComponent<RectTransform>();
        canvas = go->AddComponent<Canvas>();
        go->AddComponent<CanvasScaler>();
    }
    ~UiScene() { Screen::SetSize(540, 960); }

    /// An element of the given size, centred at a point of the 1080×1920 canvas.
    template <typename T = Image>
    T* Add(const char* name, Vector2 centre, Vector2 size, Transform* parent = nullptr) {
        GameObject* go = GameObject::Create(name, parent ? parent : canvas->GetTransform());
        auto* rt = go->AddComponent<RectTransform>();
        rt->anchorMin = rt->anchorMax = {0, 0};
        rt->anchoredPosition = centre;
        rt->sizeDelta = size;
        return go->AddComponent<T>();
    }

    /// A tap at canvas coordinates (screen = canvas × 0.5 here), pressed one frame, released the next.
    void Tap(Vector2 canvasPoint) {
        engine.InputData().PointerPressed(canvasPoint * 0.5f);
        engine.Frame();
        engine.InputData().PointerReleased(canvasPoint * 0.5f);
        engine.Frame();
    }
};

}  // namespace kl::test
