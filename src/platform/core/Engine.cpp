#include "platform/core/Engine.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <typeinfo>

#include "platform/core/ComponentCast.h"
#include "platform/core/Log.h"
#include "platform/core/UpdateList.h"

namespace kl {
namespace {

enum ListSlot { kUpdateSlot = 0, kFixedSlot = 1, kLateSlot = 2 };
constexpr uint8_t kUpdateBit = 1, kFixedBit = 2, kLateBit = 4;
// How many entries ahead an update list's run asks for the component it will call.
constexpr size_t kListLookAhead = 4;
// Objects the destroy queues have room for from the start.
constexpr size_t kDestroyRoom = 256;
// Entries an update list keeps room for beyond half as many again as it holds.
constexpr size_t kListSlack = 16;
// Objects of retired trees freed per frame: a level's objects in a few dozen frames, each frame a
// small share of a frame of play.
constexpr size_t kReleasedFreedPerFrame = 64;

// Pending entries are encoded below -1 in a component's slot index.
constexpr int32_t EncodePending(size_t i) {
    return -static_cast<int32_t>(i) - 2;
}
constexpr size_t DecodePending(int32_t v) {
    return static_cast<size_t>(-(v + 2));
}

template <typename F>
void Guarded(Component* c, const char* hook, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Log::Error("Exception in {}.{} on '{}': {}", TypeNameOf(typeid(*c)), hook, c->Name(), e.what());
    } catch (...) {
        Log::Error("Unknown exception in {}.{} on '{}'", TypeNameOf(typeid(*c)), hook, c->Name());
    }
}

}  // namespace

// UpdateList --------------------------------------------------------------------------------------

int32_t& UpdateList::SlotOf(Component* c, int slot) {
    return c->listSlot_[slot];
}
uint8_t UpdateList::UnusedHooks(Component* c) {
    return c->unusedHooks_;
}

void UpdateList::Add(Component* c, int order, uint64_t sequence) {
    if (UnusedHooks(c) & unusedBit_) return;
    if (SlotOf(c, slot_) != -1) return;
    pending_.push_back({c, order, sequence});
    SlotOf(c, slot_) = EncodePending(pending_.size() - 1);
}

void UpdateList::Remove(Component* c) {
    int32_t& s = SlotOf(c, slot_);
    if (s >= 0) {
        entries_[static_cast<size_t>(s)].component = nullptr;
        dirty_ = true;
    } else if (s <= -2) {
        pending_[DecodePending(s)].component = nullptr;
    }
    s = -1;
}

void UpdateList::MergePending() {
    std::erase_if(pending_, [](const Entry& e) { return e.component == nullptr; });
    if (pending_.empty()) return;
    auto less = [](const Entry& a, const Entry& b) {
        return a.order != b.order ? a.order < b.order : a.sequence < b.sequence;
    };
    // Sequences are unique, so a plain sort keeps the order; the merge goes through a list kept
    // between merges: enabling a component in play allocates nothing once the lists are warm.
    SortPending(less);
    std::erase_if(entries_, [](const Entry& e) { return e.component == nullptr; });
    merged_.clear();
    std::merge(entries_.begin(), entries_.end(), pending_.begin(), pending_.end(),
               std::back_inserter(merged_), less);
    entries_.swap(merged_);
    pending_.clear();
    // Both buffers keep room for half as many again as are listed, so the next merges (a few
    // components enabled in play) fit without growing either: the growth falls to the big merges
    // of a level's start.
    const size_t room = entries_.size() + entries_.size() / 2 + kListSlack;
    if (entries_.capacity() < room) entries_.reserve(room);
    if (merged_.capacity() < room) merged_.reserve(room);
    for (size_t i = 0; i < entries_.size(); ++i)
        SlotOf(entries_[i].component, slot_) = static_cast<int32_t>(i);
    dirty_ = false;
}

template <typename Less>
void UpdateList::SortPending(Less less) {
    // Components mostly join in the order they were enabled, with a handful of execution orders
    // among them (a level start adds thousands at once): one pass per order, in order, then a
    // merge of the few runs left out of sequence (a started component enabled again while the
    // new ones wait for their Start sits ahead of them) put them where the sort would, for a
    // fraction of its cost.
    constexpr size_t kMaxOrders = 8;
    int orders[kMaxOrders];
    size_t distinct = 0;
    for (const Entry& e : pending_) {
        if (std::find(orders, orders + distinct, e.order) != orders + distinct) continue;
        if (distinct == kMaxOrders) return std::sort(pending_.begin(), pending_.end(), less);
        orders[distinct++] = e.order;
    }
    if (distinct > 1) {
        for (size_t k = 1; k < distinct; ++k)  // a handful: insertion sort
            for (size_t m = k; m > 0 && orders[m] < orders[m - 1]; --m) std::swap(orders[m], orders[m - 1]);
        merged_.clear();
        for (size_t k = 0; k < distinct; ++k)
            for (const Entry& e : pending_)
                if (e.order == orders[k]) merged_.push_back(e);
        pending_.swap(merged_);
    }
    // The runs in order; more than a few and the sort is as cheap.
    constexpr size_t kMaxRuns = 8;
    size_t starts[kMaxRuns + 1];
    size_t runs = 1;
    starts[0] = 0;
    for (size_t i = 1; i < pending_.size(); ++i) {
        if (!less(pending_[i], pending_[i - 1])) continue;
        if (runs == kMaxRuns) return std::sort(pending_.begin(), pending_.end(), less);
        starts[runs++] = i;
    }
    starts[runs] = pending_.size();
    const auto at = [this](size_t i) { return pending_.begin() + static_cast<ptrdiff_t>(i); };
    while (runs > 1) {  // neighbours merged pairwise, a pass per halving
        merged_.clear();
        size_t kept = 0;
        for (size_t r = 0; r < runs; r += 2) {
            const size_t mid = starts[r + 1];
            const size_t end = r + 1 < runs ? starts[r + 2] : mid;  // a last run alone is copied
            std::merge(at(starts[r]), at(mid), at(mid), at(end), std::back_inserter(merged_), less);
            starts[kept++] = starts[r];
        }
        starts[kept] = pending_.size();
        runs = kept;
        pending_.swap(merged_);
    }
}

void UpdateList::Compact() {
    std::erase_if(entries_, [](const Entry& e) { return e.component == nullptr; });
    for (size_t i = 0; i < entries_.size(); ++i)
        SlotOf(entries_[i].component, slot_) = static_cast<int32_t>(i);
    dirty_ = false;
}

template <typename F>
void UpdateList::Run(F&& call) {
    if (!pending_.empty()) MergePending();
    const size_t n = entries_.size();
    for (size_t i = 0; i < n; ++i) {
        // Components lie all over the heap; one asked for a few entries ahead is in cache when its
        // hook is called.
        if (i + kListLookAhead < n) __builtin_prefetch(entries_[i + kListLookAhead].component);
        Component* c = entries_[i].component;
        if (!c) continue;
        call(c);
        // Still listed (not removed or destroyed by its own hook) and only the base hook ran?
        if (entries_[i].component == c && (UnusedHooks(c) & unusedBit_)) Remove(c);
    }
    if (dirty_) Compact();
}

// Engine ------------------------------------------------------------------------------------------

Engine::Engine(EngineConfig config) : config_(config), rng_(config.seed) {
    previous_ = current_;
    current_ = this;
    routines_ = std::make_unique<RoutineScheduler>(time_);
    scenes_ = std::make_unique<SceneManager>(*this);
    updateList_ = std::make_unique<UpdateList>(kUpdateSlot, kUpdateBit);
    fixedList_ = std::make_unique<UpdateList>(kFixedSlot, kFixedBit);
    lateList_ = std::make_unique<UpdateList>(kLateSlot, kLateBit);
    // Room for a pile of objects destroyed in one frame (a train's losses), so the first in play
    // does not grow the queues.
    destroyQueue_.reserve(kDestroyRoom);
    delayedDestroy_.reserve(kDestroyRoom);
}

Engine::~Engine() {
    Engine* outer = current_;
    current_ = this;
    scenes_->UnloadEverything();
    released_.clear();
    routines_->StopEverything();
    // Systems end in the reverse order of their making: later ones may lean on earlier ones.
    for (auto it = systemOrder_.rbegin(); it != systemOrder_.rend(); ++it) systems_[*it].reset();
    systems_.clear();
    scenes_.reset();
    routines_.reset();
    current_ = outer == this ? previous_ : outer;
}

size_t Engine::NextSystemSlot() {
    static std::atomic<size_t> next{0};
    return next++;
}

void Engine::NoEngine() {
    throw std::logic_error("no engine is running");
}

void Engine::SetClock(std::function<double()> clock) {
    clock_ = std::move(clock);
    if (clock_) lastClock_ = clock_();
}

StageHookId Engine::AddStageHook(FrameStage stage, std::function<void()> hook, int order) {
    auto& list = hooks_[static_cast<size_t>(stage)];
    const StageHookId id = nextHookId_++;
    auto at = std::upper_bound(list.begin(), list.end(), order,
                               [](int o, const StageHook& h) { return o < h.order; });
    list.insert(at, StageHook{id, order, std::move(hook)});
    return id;
}

void Engine::RemoveStageHook(StageHookId id) {
    for (auto& list : hooks_) std::erase_if(list, [id](const StageHook& h) { return h.id == id; });
}

void Engine::RunHooks(FrameStage stage) {
    auto& list = hooks_[static_cast<size_t>(stage)];
    for (size_t i = 0; i < list.size(); ++i) {
        try {
            list[i].fn();
        } catch (const std::exception& e) {
            Log::Error("Exception in a frame stage hook: {}", e.what());
        }
    }
}

void Engine::RunFrames(int64_t count) {
    for (int64_t i = 0; i < count && !quitRequested_; ++i) Frame();
}

void Engine::Frame() {
    Engine* outer = current_;
    current_ = this;
    TimeState& t = time_;
    ++t.frameCount;

    // 1. Input.
    if (inputSource_) inputSource_->Feed(input_, t.frameCount);
    RunHooks(FrameStage::Input);
    input_.BeginFrame();

    // 2. Time.
    double frameTime = config_.fixedFrameTime;
    if (clock_) {
        const double now = clock_();
        frameTime = std::max(0.0, now - lastClock_);
        lastClock_ = now;
    }
    t.realtime += frameTime;
    t.unscaledDeltaTime = static_cast<float>(std::min<double>(frameTime, t.maximumDeltaTime));
    t.deltaTime = t.unscaledDeltaTime * t.timeScale;
    t.unscaledTime += t.unscaledDeltaTime;
    t.time += t.deltaTime;

    // 3. Fixed steps: FixedUpdate, then physics and its contact notices.
    fixedAccumulator_ += t.deltaTime;
    const double epsilon = 1e-7;
    while (fixedAccumulator_ + epsilon >= t.fixedDeltaTime) {
        fixedAccumulator_ -= t.fixedDeltaTime;
        t.fixedTime += t.fixedDeltaTime;
        t.inFixedStep = true;
        fixedList_->Run([](Component* c) { Guarded(c, "FixedUpdate", [c] { c->FixedUpdate(); }); });
        RunHooks(FrameStage::PhysicsStep);
        t.inFixedStep = false;
    }

    // 4. Start.
    RunStarts();

    // 5. Update (pointer notices of the UI first).
    RunHooks(FrameStage::BeforeUpdate);
    updateList_->Run([](Component* c) { Guarded(c, "Update", [c] { c->Update(); }); });

    // 6. Routines, then tweens and animation.
    routines_->Step();
    RunHooks(FrameStage::AfterRoutines);
    RunHooks(FrameStage::Animation);

    // 7. LateUpdate.
    lateList_->Run([](Component* c) { Guarded(c, "LateUpdate", [c] { c->LateUpdate(); }); });

    // 8. Scene loading.
    RunHooks(FrameStage::SceneLoading);
    scenes_->ProcessPending();

    // 9. Deferred destruction, and a slice of the trees retired earlier.
    FlushDestroyQueue();
    FreeReleased(kReleasedFreedPerFrame);
    RunHooks(FrameStage::EndOfFrame);

    // 10. Render.
    RunHooks(FrameStage::Render);
    current_ = outer;
}

void Engine::RunStarts() {
    // Components enabled during a Start get theirs in this same pass.
    for (size_t i = 0; i < startQueue_.size(); ++i) {
        auto* c = static_cast<Component*>(ObjectTable::Resolve(startQueue_[i]));
        if (!c) continue;
        c->startQueued_ = false;
        if (!c->live_ || c->started_) continue;
        c->started_ = true;
        Guarded(c, "Start", [c] { c->Start(); });
        if (c->live_ && !c->destroyed_) AddToLists(c);
    }
    startQueue_.clear();
}

void Engine::AddToLists(Component* c) {
    c->TakeLearnedHooks();
    const int order = c->ExecutionOrder();
    updateList_->Add(c, order, c->enableSequence_);
    fixedList_->Add(c, order, c->enableSequence_);
    lateList_->Add(c, order, c->enableSequence_);
}

void Engine::RemoveFromLists(Component* c) {
    updateList_->Remove(c);
    fixedList_->Remove(c);
    lateList_->Remove(c);
}

size_t Engine::UpdateListSize() const {
    return updateList_->Size();
}

void Engine::Activate(Component* c) {
    GameObject* go = c->gameObject_;
    if (c->destroyed_ || !go->activeInHierarchy_) return;
    if (!c->awoken_) {
        c->awoken_ = true;
        Guarded(c, "Awake", [c] { c->Awake(); });
    }
    if (c->destroyed_ || !go->activeInHierarchy_ || !c->enabled_ || c->live_) return;
    c->live_ = true;
    c->enableSequence_ = ++enableSequence_;
    Guarded(c, "DeclareImplementations", [this, c] { implementers_.Add(c, c->enableSequence_); });
    Guarded(c, "OnEnable", [c] { c->OnEnable(); });
    if (!c->live_) return;  // disabled itself in OnEnable
    if (!c->started_) {
        if (!c->startQueued_) {
            c->startQueued_ = true;
            startQueue_.push_back(c->Handle());
        }
    } else {
        AddToLists(c);
    }
}

void Engine::Deactivate(Component* c) {
    if (!c->live_) return;
    c->live_ = false;
    RemoveFromLists(c);
    Guarded(c, "DeclareImplementations", [this, c] { implementers_.Remove(c); });
    if (Behaviour* b = ComponentAs<Behaviour>(c)) routines_->StopAll(b);
    Guarded(c, "OnDisable", [c] { c->OnDisable(); });
}

void Engine::OnComponentAttached(Component* c) {
    implementers_.Prepare(c);
    if (c->gameObject_->activeInHierarchy_) Activate(c);
}

void Engine::OnEnabledChanged(Component* c) {
    if (c->destroyed_) return;
    if (c->enabled_) {
        Activate(c);
    } else {
        Deactivate(c);
    }
}

void Engine::RefreshActivation(GameObject* go) {
    const bool active = go->activeSelf_ && go->ParentActiveInHierarchy();
    if (active == go->activeInHierarchy_) return;
    go->activeInHierarchy_ = active;
    // Hooks may add or remove components and children: index, and re-check as we go.
    for (size_t i = 0; i < go->components_.size(); ++i) {
        if (go->activeInHierarchy_ != active) return;  // a hook flipped it back; that call did the rest
        Component* c = go->components_[i].get();
        if (active) {
            Activate(c);
        } else {
            Deactivate(c);
        }
    }
    for (size_t i = 0; i < go->children_.size(); ++i) RefreshActivation(go->children_[i].get());
}

void Engine::Destroy(Object* object, float delay) {
    if (!object) return;
    if (dynamic_cast<Transform*>(object)) {
        Log::Error("A Transform cannot be destroyed; destroy its game object instead");
        return;
    }
    if (delay > 0) {
        delayedDestroy_.push_back({object->Handle(), time_.time + delay});
        return;
    }
    if (object->pendingDestroy_) return;
    object->pendingDestroy_ = true;
    destroyQueue_.push_back(object->Handle());
}

void Engine::DestroyImmediate(Object* object) {
    if (!object) return;
    if (auto* go = dynamic_cast<GameObject*>(object)) {
        DestroyGameObjectNow(go);
    } else if (auto* c = dynamic_cast<Component*>(object)) {
        if (dynamic_cast<Transform*>(c)) {
            Log::Error("A Transform cannot be destroyed; destroy its game object instead");
            return;
        }
        DestroyComponentNow(c);
    } else {
        Log::Warning("DestroyImmediate: '{}' is neither a game object nor a component", object->Name());
    }
}

void Engine::FlushDestroyQueue() {
    if (!delayedDestroy_.empty()) {
        for (auto& d : delayedDestroy_) {
            if (d.when <= time_.time) {
                if (Object* o = ObjectTable::Resolve(d.target)) Destroy(o);
                d.target = {};
            }
        }
        std::erase_if(delayedDestroy_, [](const DelayedDestroy& d) { return d.target.IsNull(); });
    }
    // OnDestroy hooks may destroy more; those go in the same flush.
    for (size_t i = 0; i < destroyQueue_.size(); ++i) {
        if (Object* o = ObjectTable::Resolve(destroyQueue_[i])) DestroyImmediate(o);
    }
    destroyQueue_.clear();
}

void Engine::DeactivateTree(GameObject* go) {
    if (go->activeInHierarchy_) {
        go->activeInHierarchy_ = false;
        for (size_t i = 0; i < go->components_.size(); ++i) Deactivate(go->components_[i].get());
    }
    for (size_t i = 0; i < go->children_.size(); ++i) DeactivateTree(go->children_[i].get());
}

void Engine::CallOnDestroy(GameObject* go) {
    for (size_t i = 0; i < go->components_.size(); ++i) {
        Component* c = go->components_[i].get();
        if (c->destroyed_) continue;
        c->destroyed_ = true;
        if (c->awoken_) Guarded(c, "OnDestroy", [c] { c->OnDestroy(); });
    }
    for (size_t i = 0; i < go->children_.size(); ++i) CallOnDestroy(go->children_[i].get());
}

void Engine::DestroyGameObjectNow(GameObject* go, bool freeLater) {
    const Ref<GameObject> ref(go);
    go->pendingDestroy_ = true;
    DeactivateTree(go);
    if (!ref) return;
    CallOnDestroy(go);
    if (!ref) return;
    std::unique_ptr<GameObject> owned = TakeFromOwner(go);
    if (owned && freeLater) ReleaseLater(std::move(owned));
}

void Engine::DetachFromScene(GameObject* go) {
    TakeFromOwner(go).reset();  // ends it and its whole subtree
}

std::unique_ptr<GameObject> Engine::TakeFromOwner(GameObject* go) {
    std::vector<std::unique_ptr<GameObject>>* list = nullptr;
    if (go->parent_) {
        list = &go->parent_->children_;
    } else if (go->scene_) {
        list = &go->scene_->roots_;
    }
    if (!list) return nullptr;
    auto it = std::find_if(list->begin(), list->end(), [&](const auto& p) { return p.get() == go; });
    if (it == list->end()) return nullptr;
    std::unique_ptr<GameObject> owned = std::move(*it);
    list->erase(it);
    return owned;
}

void Engine::ReleaseLater(std::unique_ptr<GameObject> tree) {
    // Its scene may end before the tree is freed: nothing in it points there any more.
    std::vector<GameObject*> walk{tree.get()};
    while (!walk.empty()) {
        GameObject* g = walk.back();
        walk.pop_back();
        g->scene_ = nullptr;
        for (const auto& c : g->components_) static_cast<Object*>(c.get())->Retire();
        g->Retire();
        for (const auto& child : g->children_) walk.push_back(child.get());
    }
    released_.push_back(std::move(tree));
}

void Engine::FreeReleased(size_t objects) {
    // Children before their parents, as a tree's own end takes them.
    while (objects > 0 && !released_.empty()) {
        GameObject* last = released_.back().get();
        if (!last->children_.empty()) {
            std::unique_ptr<GameObject> child = std::move(last->children_.back());
            last->children_.pop_back();
            released_.push_back(std::move(child));
            continue;
        }
        released_.pop_back();
        --objects;
    }
}

void Engine::DestroyComponentNow(Component* c) {
    if (c->destroyed_) return;
    const Ref<Component> ref(c);
    Deactivate(c);
    if (!ref) return;
    c->destroyed_ = true;
    if (c->awoken_) Guarded(c, "OnDestroy", [c] { c->OnDestroy(); });
    if (!ref) return;
    RemoveFromLists(c);
    auto& list = c->gameObject_->components_;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == c; });
    if (it != list.end()) list.erase(it);
}

void Engine::VisitTree(GameObject* go, const std::function<void(GameObject*)>& fn, bool includeInactive) {
    if (!includeInactive && (!go->activeInHierarchy_ || go->pendingDestroy_)) return;
    fn(go);
    for (size_t i = 0; i < go->children_.size(); ++i) VisitTree(go->children_[i].get(), fn, includeInactive);
}

void Engine::ForEachGameObject(const std::function<void(GameObject*)>& fn, bool includeInactive) const {
    for (Scene* scene : scenes_->AllScenes())
        for (size_t i = 0; i < scene->roots_.size(); ++i)
            VisitTree(scene->roots_[i].get(), fn, includeInactive);
}

namespace {

struct Fnv {
    uint64_t h = 1469598103934665603ull;
    void Bytes(const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    template <typename T>
    void Value(const T& v) {
        Bytes(&v, sizeof(v));
    }
    void Text(const std::string& s) {
        Value(s.size());
        Bytes(s.data(), s.size());
    }
};

void HashObject(Fnv& f, const GameObject* go) {
    f.Text(go->name);
    f.Text(go->tag);
    f.Value(go->layer);
    f.Value(go->ActiveSelf());
    const Transform* t = go->GetTransform();
    const Vector3 p = t->LocalPosition(), s = t->LocalScale();
    const Quaternion q = t->LocalRotation();
    const float values[] = {p.x, p.y, p.z, q.w, q.x, q.y, q.z, s.x, s.y, s.z};
    f.Bytes(values, sizeof(values));
    f.Value(go->Components().size());
    for (const auto& c : go->Components()) f.Value(c->IsActiveAndEnabled());
    f.Value(go->Children().size());
    for (const auto& child : go->Children()) HashObject(f, child.get());
}

}  // namespace

uint64_t Engine::StateHash() const {
    Fnv f;
    for (Scene* scene : scenes_->AllScenes()) {
        f.Text(scene->GetName());
        for (const auto& root : scene->Roots()) HashObject(f, root.get());
    }
    f.Value(time_.frameCount);
    f.Value(time_.time);
    f.Value(rng_.StateHash());
    return f.h;
}

void Destroy(Object* object, float delay) {
    Engine::Current().Destroy(object, delay);
}
void DestroyImmediate(Object* object) {
    Engine::Current().DestroyImmediate(object);
}
void DontDestroyOnLoad(GameObject* object) {
    Engine::Current().Scenes().DontDestroyOnLoad(object);
}

}  // namespace kl
