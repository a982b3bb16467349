/*
 * Gathers the graphics of the registered canvases into one sorted list and turns the pointer's
 * state into notices. Drawing and hit tests share the same tree walk and sort, so the picture on
 * top is also the one hit. Process runs once per frame from a stage hook and carries a press
 * across frames in press_ and pressed_. The collecting methods are const but refill shared scratch
 * lists, so a list from one raycast is overwritten by the next.
 */
#include "platform/ui/EventSystem.h"

#include <algorithm>

#include "platform/core/ComponentCast.h"
#include "platform/core/Log.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"

namespace kl {
namespace {

// `raycastTargetsOnly`: the pointer's walk, which needs no screen corners of pictures it cannot hit.
template <class Collected>
void CollectTree(const GameObject* go, Canvas* canvas, bool raycastTargetsOnly,
                 const RectTransform::Placement* parentPlacement, std::vector<Collected>& out) {
    // Returning here, or at a disabled nested canvas, drops the whole subtree, not just this
    // object.
    if (!go->ActiveInHierarchy()) return;
    if (Canvas* nested = go->GetComponent<Canvas>()) {
        if (!nested->IsEnabled()) return;
        canvas = nested;
    }
    // Placed once, from the parent's placement, for its pictures and its children alike.
    const RectTransform* rt = go->GetComponent<RectTransform>();
    RectTransform::Placement placement{};
    // Without a parent placement, as at a root canvas or below an object that has no
    // RectTransform, the element works out its own.
    if (rt) placement = parentPlacement ? rt->PlacedIn(parentPlacement) : rt->Placed();
    for (const auto& c : go->Components()) {
        auto* g = ComponentAs<Graphic>(c.get());
        if (!g || (raycastTargetsOnly && !g->raycastTarget) || !g->IsActiveAndEnabled() ||
            g->IsPendingDestroy())
            continue;
        UIDrawItem item{g, canvas, {}};
        // The index is the position in the list shared by all canvases. A parent is added before
        // its children, so at equal order the children land on top.
        if (rt && ScreenCornersOf(*canvas, RectTransform::CornersOf(placement), item.screen))
            out.push_back({item, canvas->EffectiveSortingOrder(), out.size()});
    }
    for (const auto& child : go->Children())
        CollectTree(child.get(), canvas, raycastTargetsOnly, rt ? &placement : nullptr, out);
}

}  // namespace

EventSystem::EventSystem(Engine& engine) : engine_(engine) {
    hook_ = engine.AddStageHook(FrameStage::BeforeUpdate, [this] { Process(); });
    receiverScratch_.reserve(kReceiverRoom);
}

EventSystem::~EventSystem() {
    // The hook captures `this`, so it must not outlive the system.
    engine_.RemoveStageHook(hook_);
}

void EventSystem::Add(Canvas* canvas) {
    for (const Ref<Canvas>& c : canvases_)
        if (c.Get() == canvas) return;
    canvases_.emplace_back(canvas);
}

void EventSystem::Remove(Canvas* canvas) {
    // Handles whose canvas is already gone are swept out in the same pass.
    std::erase_if(canvases_, [canvas](const Ref<Canvas>& c) { return c.Get() == canvas || !c; });
}

std::vector<UIDrawItem> EventSystem::CollectDrawList() const {
    std::vector<UIDrawItem> out;
    CollectDrawList(out);
    return out;
}

void EventSystem::CollectDrawList(std::vector<UIDrawItem>& out) const {
    Collect(false, out);
}

void EventSystem::Collect(bool raycastTargetsOnly, std::vector<UIDrawItem>& out) const {
    collected_.clear();
    for (const Ref<Canvas>& ref : canvases_) {
        Canvas* c = ref.Get();
        // Nested canvases register too but are skipped here, because the walk from their root
        // reaches them; otherwise their graphics would be listed twice.
        if (!c || !c->IsActiveAndEnabled() || !c->IsRootCanvas()) continue;
        CollectTree(c->GetGameObject(), c, raycastTargetsOnly, nullptr, collected_);
    }
    // A stable order without stable_sort's buffer, which it takes from the heap on every call.
    std::sort(collected_.begin(), collected_.end(), [](const Collected& a, const Collected& b) {
        // Indices are unique, so no two items compare equal: orders 5, 0, 5 at indices 0, 1, 2
        // come out as indices 1, 0, 2.
        return a.order != b.order ? a.order < b.order : a.index < b.index;
    });
    out.clear();
    for (const Collected& c : collected_) out.push_back(c.item);
}

Graphic* EventSystem::Raycast(Vector2 screen) const {
    std::vector<UIDrawItem>& list = raycastList_;
    Collect(true, list);
    // The list runs bottom first, so walking it backwards meets the top-most graphic first.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (PointInQuad(it->screen, screen)) return it->graphic;
    return nullptr;
}

bool EventSystem::IsPointerOverGameObject() const {
    return Raycast(engine_.InputData().PointerPosition()) != nullptr;
}

GameObject* EventSystem::ReceiverOf(Graphic* hit) {
    if (!hit) return nullptr;
    // A hit on a label inside a button climbs to the button. With no enabled selectable above, the
    // hit object itself receives the notices.
    for (GameObject* o = hit->GetGameObject(); o; o = o->Parent())
        if (Selectable* s = o->GetComponent<Selectable>(); s && s->IsActiveAndEnabled()) return o;
    return hit->GetGameObject();
}

void EventSystem::Send(GameObject* target, void (*notice)(Component*, const PointerEventData&)) {
    if (!target) return;
    // Handlers may add or destroy components: walk handles taken before the first call. The list
    // is the kept one (a notice that sends again makes its own), so a tap allocates nothing.
    std::vector<Ref<Component>> receivers = std::move(receiverScratch_);
    receivers.clear();
    for (const auto& c : target->Components()) receivers.emplace_back(c.get());
    for (const Ref<Component>& r : receivers) {
        // Looked up again for each receiver, since an earlier handler may have destroyed or
        // disabled this one.
        Component* c = r.Get();
        if (!c || !c->IsActiveAndEnabled() || c->IsPendingDestroy()) continue;
        try {
            // An exception from one handler is logged, and the remaining receivers still get the
            // notice.
            notice(c, press_);
        } catch (const std::exception& e) {
            Log::Error("pointer notice to {}: {}", target->name, e.what());
        }
    }
    receiverScratch_ = std::move(receivers);
}

void EventSystem::Process() {
    const InputState& input = engine_.InputData();
    const Vector2 pos = input.PointerPosition();
    if (input.PointerDown() && sendPointerEvents) {
        GameObject* target = ReceiverOf(Raycast(pos));
        press_ = {};
        press_.position = press_.pressPosition = pos;
        press_.pointerPress = target;
        press_.pointerCurrentRaycast = target;
        // A press on empty space starts nothing, so its release sends no notice either.
        pressed_ = target != nullptr;
        Send(target, [](Component* c, const PointerEventData& e) { c->OnPointerDown(e); });
    }
    if (!pressed_) return;
    press_.position = pos;
    if (Vec3::Distance(Vector3(pos, 0), Vector3(press_.pressPosition, 0)) > dragThreshold)
        press_.dragging = true;
    // A press also ends when the pointer is neither held nor reported up, so a missed release
    // cannot leave it open. Down and up in one frame pass straight through to the release.
    if (!input.PointerUp() && input.PointerHeld()) return;
    // Cleared before the early return below, so a press whose target died or whose notices were
    // switched off is dropped, not finished later.
    pressed_ = false;
    GameObject* target = press_.pointerPress.Get();
    if (!target || !sendPointerEvents) return;
    GameObject* now = ReceiverOf(Raycast(pos));
    press_.pointerCurrentRaycast = now;
    Send(target, [](Component* c, const PointerEventData& e) { c->OnPointerUp(e); });
    // The handle is tested again because OnPointerUp may have destroyed the target, leaving the
    // raw pointer dangling.
    if (now == target && !press_.dragging && press_.pointerPress)
        Send(target, [](Component* c, const PointerEventData& e) { c->OnPointerClick(e); });
}

}  // namespace kl
