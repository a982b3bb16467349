#pragma once
/// The UI event system: each frame, before Update, turns the pointer's press and release into hits
/// on the top-most raycast-target graphic and sends OnPointerDown / OnPointerUp / OnPointerClick
/// to every component of the element that takes them (the nearest selectable above the hit, such as
/// a button, else the hit element itself). A press that drags further than dragThreshold pixels
/// sends no click. Works the same headless, fed by the frame's input state.

#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Object.h"
#include "platform/math/Math.h"
#include "platform/ui/RectTransform.h"

namespace kl {

class Canvas;
class Graphic;

struct PointerEventData {
    Vector2 position{0, 0};
    Vector2 pressPosition{0, 0};
    /// The element that took the press, and the one under the pointer now.
    Ref<GameObject> pointerPress;
    Ref<GameObject> pointerCurrentRaycast;
    bool dragging = false;
};

/// A graphic in draw order with its corners on the screen.
struct UIDrawItem {
    Graphic* graphic;
    Canvas* canvas;
    Quad2 screen;
};

class EventSystem final : public EngineSystem {
public:
    explicit EventSystem(Engine& engine);
    ~EventSystem() override;

    static EventSystem& Current() { return Engine::Current().GetSystem<EventSystem>(); }

    float dragThreshold = 10;  // pixels
    /// False switches pointer notices off (the game freezes input during some flows).
    bool sendPointerEvents = true;

    void Add(Canvas* canvas);
    void Remove(Canvas* canvas);

    /// Every visible graphic of every enabled canvas, bottom first (the renderer draws this list).
    std::vector<UIDrawItem> CollectDrawList() const;
    /// The same into `out`, keeping its capacity: what the renderer calls every frame.
    void CollectDrawList(std::vector<UIDrawItem>& out) const;
    /// The top-most raycast-target graphic under a screen point, or null.
    Graphic* Raycast(Vector2 screen) const;
    /// True while the pointer is over a raycast target.
    bool IsPointerOverGameObject() const;
    GameObject* CurrentPressTarget() const { return press_.pointerPress.Get(); }

    /// The frame's pointer step (the engine calls it before Update).
    void Process();

private:
    static constexpr size_t kReceiverRoom = 16;
    /// The draw list, or only its raycast targets (in the same order).
    void Collect(bool raycastTargetsOnly, std::vector<UIDrawItem>& out) const;
    static GameObject* ReceiverOf(Graphic* hit);
    void Send(GameObject* target, void (*notice)(Component*, const PointerEventData&));

    Engine& engine_;
    StageHookId hook_ = 0;
    std::vector<Ref<Component>> receiverScratch_;  // Send's list of receivers, kept between taps
    std::vector<Ref<Canvas>> canvases_;
    // Scratch of the lists above, kept so a steady frame allocates nothing.
    struct Collected {
        UIDrawItem item;
        int order;
        size_t index;  // the tie-break that keeps the tree's order within a sorting order
    };
    mutable std::vector<Collected> collected_;
    mutable std::vector<UIDrawItem> raycastList_;
    PointerEventData press_;
    bool pressed_ = false;
};

}  // namespace kl
