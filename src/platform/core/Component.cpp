#include "platform/core/Component.h"

#include <cstdint>
#include <typeinfo>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/TypeTable.h"

namespace kl {

namespace hook_bits {
constexpr uint8_t kUpdate = 1, kFixedUpdate = 2, kLateUpdate = 4;
}

namespace {
// Hooks a component type leaves to the base, learned from the first of its kind: they are the
// type's (its vtable), so later ones of that type never enter those lists just to leave them
// (a level start enables hundreds at once). A type that finds no room learns per object.
thread_local TypeTable<uint8_t, 512> gLearned;
}  // namespace

void Component::MarkUnused(uint8_t hook) {
    unusedHooks_ |= hook;
    if (uint8_t* unused = gLearned.FindOrAdd(&typeid(*this), [] { return uint8_t(0); })) *unused |= hook;
}

void Component::TakeLearnedHooks() {
    if (const uint8_t* unused = gLearned.Find(&typeid(*this))) unusedHooks_ |= *unused;
}

Transform* Component::GetTransform() const {
    return gameObject_ ? gameObject_->GetTransform() : nullptr;
}

std::string_view Component::Name() const {
    return gameObject_ ? std::string_view(gameObject_->name) : std::string_view();
}

bool Component::CompareTag(std::string_view tag) const {
    return gameObject_ && gameObject_->CompareTag(tag);
}

bool Component::IsActiveAndEnabled() const {
    return enabled_ && gameObject_ && gameObject_->ActiveInHierarchy();
}

// The base hooks only mark themselves unused, so the engine drops the component from that list.
void Component::Update() {
    MarkUnused(hook_bits::kUpdate);
}
void Component::FixedUpdate() {
    MarkUnused(hook_bits::kFixedUpdate);
}
void Component::LateUpdate() {
    MarkUnused(hook_bits::kLateUpdate);
}

void Component::SetEnabledInternal(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (gameObject_ && Engine::HasCurrent()) Engine::Current().OnEnabledChanged(this);
}

RoutineHandle Behaviour::StartRoutine(Routine routine) {
    return Engine::Current().Routines().Start(std::move(routine), this);
}
void Behaviour::StopRoutine(RoutineHandle handle) {
    Engine::Current().Routines().Stop(handle);
}
void Behaviour::StopAllRoutines() {
    Engine::Current().Routines().StopAll(this);
}
bool Behaviour::IsRoutineRunning(RoutineHandle handle) const {
    return Engine::Current().Routines().IsRunning(handle);
}

}  // namespace kl
