#pragma once
/// Components: the behaviour of game objects. `Behaviour` adds the enabled switch and routines.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/core/Implementers.h"
#include "platform/core/Object.h"
#include "platform/routine/Routine.h"

namespace kl {

class GameObject;
class Transform;
class Collider;
struct Collision;
class Collider2D;
struct Collision2D;
struct PointerEventData;

class Component : public Object {
public:
    GameObject* GetGameObject() const { return gameObject_; }
    Transform* GetTransform() const;
    std::string_view Name() const override;
    bool CompareTag(std::string_view tag) const;

    /// Enabled and on an object that is active in the hierarchy.
    bool IsActiveAndEnabled() const;

    template <typename T>
    T* GetComponent() const;
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <typename T>
    T* GetComponentInParent(bool includeInactive = false) const;

    // Hooks, called by the engine only while the component is enabled and its object active.
    // Overrides must not call the base Update/FixedUpdate/LateUpdate: the base marks the hook unused.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update();
    virtual void FixedUpdate();
    virtual void LateUpdate();
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

    // Contact and pointer notices (sent by physics and the UI event system).
    virtual void OnTriggerEnter(Collider* /*other*/) {}
    virtual void OnTriggerExit(Collider* /*other*/) {}
    virtual void OnCollisionEnter(const Collision& /*collision*/) {}
    virtual void OnCollisionExit(const Collision& /*collision*/) {}
    virtual void OnTriggerEnter2D(Collider2D* /*other*/) {}
    virtual void OnTriggerExit2D(Collider2D* /*other*/) {}
    virtual void OnCollisionEnter2D(const Collision2D& /*collision*/) {}
    virtual void OnCollisionExit2D(const Collision2D& /*collision*/) {}
    virtual void OnPointerDown(const PointerEventData& /*event*/) {}
    virtual void OnPointerUp(const PointerEventData& /*event*/) {}
    virtual void OnPointerClick(const PointerEventData& /*event*/) {}

    /// Lower runs earlier within each update step; equal orders run in the order they were enabled.
    virtual int ExecutionOrder() const { return 0; }

    /// The types this component answers for in the engine's registry while it is enabled
    /// (platform/core/Implementers.h). Must list the same types every time it is called.
    virtual void DeclareImplementations(Implementations& /*out*/) {}

protected:
    void SetEnabledInternal(bool enabled);
    bool enabled_ = true;

private:
    friend class GameObject;
    friend class Engine;
    friend class UpdateList;

    /// A base hook ran: this component, and every later one of its type, skips that list.
    void MarkUnused(uint8_t hook);
    /// Starts with the hooks its type is known to leave unused.
    void TakeLearnedHooks();

    GameObject* gameObject_ = nullptr;
    bool awoken_ = false;
    bool started_ = false;
    bool live_ = false;  // OnEnable ran and OnDisable has not
    bool startQueued_ = false;
    bool destroyed_ = false;
    uint8_t unusedHooks_ = 0;
    int32_t listSlot_[3] = {-1, -1, -1};
    uint64_t enableSequence_ = 0;
};

class Behaviour : public Component {
public:
    bool IsEnabled() const { return enabled_; }
    /// Disabling calls OnDisable and ends the behaviour's routines; enabling calls OnEnable.
    void SetEnabled(bool enabled) { SetEnabledInternal(enabled); }

    /// Runs the routine at once up to its first wait. Refused (null handle) on an inactive host.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(RoutineHandle handle);
    void StopAllRoutines();
    bool IsRoutineRunning(RoutineHandle handle) const;
    size_t RoutineCount() const { return routineCount_; }

private:
    friend class RoutineScheduler;
    // The host's routines, linked through the scheduler's records in start order, so starting
    // one never allocates.
    uint32_t routineHead_ = 0;
    uint32_t routineTail_ = 0;
    uint32_t routineCount_ = 0;
};

}  // namespace kl
