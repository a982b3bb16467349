#pragma once
/// The engine: owns the scenes, time, randomness, input and routines, and runs the frame.
///
/// One frame, in this order (docs/architecture.md; a test pins it):
///  1. input   2. time   3. fixed steps: FixedUpdate, physics, contact notices   4. Start
///  5. Update   6. routines, then tweens and animation   7. LateUpdate   8. scene loading
///  9. deferred destruction   10. render (windowed) and pacing
/// Inside a step components run by execution order, then in the order they were enabled. Lists
/// are walked as they stood when the walk began: what is enabled during a step joins next time.

#include <functional>
#include <memory>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Implementers.h"
#include "platform/core/Input.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/routine/Routine.h"

namespace kl {

class UpdateList;

/// Places where engine systems (physics, tweens, animation, rendering…) plug into the frame.
enum class FrameStage : uint8_t {
    Input,          // after the input source fed its events, before the frame's state is folded
    PhysicsStep,    // each fixed step, after FixedUpdate: step the world, then send contact notices
    BeforeUpdate,   // after Start, before Update: the UI event system sends pointer notices
    AfterRoutines,  // after routines resumed: tweens advance
    Animation,      // after tweens, before LateUpdate: animators evaluate
    SceneLoading,   // before the scene manager's own loads: asset handles report
    EndOfFrame,     // after deferred destruction
    Render,         // windowed only
    Count
};

struct EngineConfig {
    /// Headless runs use a fixed frame time; the windowed game measures real frame times.
    double fixedFrameTime = 1.0 / 60.0;
    uint32_t seed = 0;
};

using StageHookId = uint32_t;

/// An engine-wide service (the physics world, the tween runner, the renderer, the UI event
/// system…). Made on first use by `Engine::GetSystem<T>()`, constructed with the engine, and ended
/// after every scene has been unloaded, so components may still reach it in OnDisable/OnDestroy.
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
};

class Engine {
public:
    explicit Engine(EngineConfig config = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& Current() {
        if (!current_) [[unlikely]]
            NoEngine();
        return *current_;
    }
    static bool HasCurrent() { return current_ != nullptr; }

    /// Runs one frame.
    void Frame();
    void RunFrames(int64_t count);

    SceneManager& Scenes() { return *scenes_; }
    TimeState& TimeData() { return time_; }
    RandomGenerator& Rng() { return rng_; }
    InputState& InputData() { return input_; }
    RoutineScheduler& Routines() { return *routines_; }
    /// Who implements an interface now (filled on enable, emptied on disable).
    ImplementerRegistry& Registry() { return implementers_; }

    /// The source of each frame's input events (a script, a bot, the window); may be null.
    void SetInputSource(std::shared_ptr<InputSource> source) { inputSource_ = std::move(source); }
    /// Real frame times: a clock in seconds. Without one every frame lasts the fixed frame time.
    void SetClock(std::function<double()> clock);

    /// The engine's one T, made on first use as T(Engine&).
    template <typename T>
    T& GetSystem() {
        const size_t slot = SystemSlot<T>();
        if (slot < systems_.size() && systems_[slot]) return static_cast<T&>(*systems_[slot]);
        auto made = std::make_unique<T>(*this);  // may make the systems it leans on first
        T& system = *made;
        if (systems_.size() <= slot) systems_.resize(slot + 1);
        systems_[slot] = std::move(made);
        systemOrder_.push_back(slot);
        return system;
    }
    /// The engine's T if it was made, else null.
    template <typename T>
    T* FindSystem() const {
        const size_t slot = SystemSlot<T>();
        return slot < systems_.size() ? static_cast<T*>(systems_[slot].get()) : nullptr;
    }

    StageHookId AddStageHook(FrameStage stage, std::function<void()> hook, int order = 0);
    void RemoveStageHook(StageHookId id);

    void Destroy(Object* object, float delay = 0);
    void DestroyImmediate(Object* object);

    void RequestQuit() { quitRequested_ = true; }
    bool QuitRequested() const { return quitRequested_; }

    /// Calls fn for every game object of every loaded scene, depth-first in child order.
    void ForEachGameObject(const std::function<void(GameObject*)>& fn, bool includeInactive = false) const;
    /// A hash of the scenes' state (objects, placement, activation), the time and the randomness.
    uint64_t StateHash() const;

    // Called by GameObject and Behaviour.
    void RefreshActivation(GameObject* object);
    void OnComponentAttached(Component* component);
    void OnEnabledChanged(Component* component);
    void DetachFromScene(GameObject* object);

    size_t UpdateListSize() const;

private:
    friend class SceneManager;
    void Activate(Component* c);
    void Deactivate(Component* c);
    void RunStarts();
    void RunHooks(FrameStage stage);
    void FlushDestroyQueue();
    /// With `freeLater` the tree reads as gone at once (references to anything in it read null)
    /// but its memory is freed a slice per frame: a scene's teardown is spread over the frames
    /// after it instead of adding to the frame that brings the next one in.
    void DestroyGameObjectNow(GameObject* go, bool freeLater = false);
    std::unique_ptr<GameObject> TakeFromOwner(GameObject* go);
    void ReleaseLater(std::unique_ptr<GameObject> tree);
    void FreeReleased(size_t objects);
    void DestroyComponentNow(Component* c);
    void DeactivateTree(GameObject* go);
    void CallOnDestroy(GameObject* go);
    void AddToLists(Component* c);
    void RemoveFromLists(Component* c);

    struct StageHook {
        StageHookId id;
        int order;
        std::function<void()> fn;
    };
    struct DelayedDestroy {
        ObjectHandle target;
        double when;
    };

    EngineConfig config_;
    TimeState time_;
    RandomGenerator rng_;
    InputState input_;
    std::shared_ptr<InputSource> inputSource_;
    [[noreturn]] static void NoEngine();
    // Inline: time, input and lookups ask for it many times a frame.
    static inline Engine* current_ = nullptr;
    static size_t NextSystemSlot();
    // The walk of ForEachGameObject: a plain recursion, not a std::function per object.
    static void VisitTree(GameObject* go, const std::function<void(GameObject*)>& fn, bool includeInactive);
    template <typename T>
    static size_t SystemSlot() {
        static const size_t slot = NextSystemSlot();
        return slot;
    }

    std::function<double()> clock_;
    double lastClock_ = 0;
    double fixedAccumulator_ = 0;
    std::unique_ptr<RoutineScheduler> routines_;
    ImplementerRegistry implementers_;
    std::unique_ptr<SceneManager> scenes_;
    std::unique_ptr<UpdateList> updateList_, fixedList_, lateList_;
    std::vector<ObjectHandle> startQueue_;
    std::vector<ObjectHandle> destroyQueue_;
    std::vector<DelayedDestroy> delayedDestroy_;
    std::vector<std::unique_ptr<GameObject>> released_;  // retired trees, freed leaves first
    std::vector<StageHook> hooks_[static_cast<size_t>(FrameStage::Count)];
    StageHookId nextHookId_ = 1;
    // By a number each system type draws once: components ask for their systems on every enable,
    // and hashing a type's name each time showed at level starts.
    std::vector<std::unique_ptr<EngineSystem>> systems_;
    std::vector<size_t> systemOrder_;
    uint64_t enableSequence_ = 0;
    bool quitRequested_ = false;
    Engine* previous_ = nullptr;
};

// The engine calls the game reads most, as free functions.

/// Destroys the object (a game object with its children, or a component) at the end of the
/// frame, or after `delay` seconds of game time.
void Destroy(Object* object, float delay = 0);
template <typename T>
void Destroy(const Ref<T>& ref, float delay = 0) {
    if (T* p = ref.Get()) Destroy(static_cast<Object*>(p), delay);
}
void DestroyImmediate(Object* object);
template <typename T>
void DestroyImmediate(const Ref<T>& ref) {
    if (T* p = ref.Get()) DestroyImmediate(static_cast<Object*>(p));
}
void DontDestroyOnLoad(GameObject* object);

template <typename T>
std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
    std::vector<T*> out;
    Engine::Current().ForEachGameObject([&](GameObject* go) { go->GetComponents(out); }, includeInactive);
    return out;
}
template <typename T>
T* FindObjectOfType(bool includeInactive = false) {
    T* found = nullptr;
    Engine::Current().ForEachGameObject(
        [&](GameObject* go) {
            if (!found) found = go->GetComponent<T>();
        },
        includeInactive);
    return found;
}

}  // namespace kl
