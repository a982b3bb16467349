#include "game/effects/KTween.h"

#include <algorithm>

#include "platform/core/Engine.h"

namespace kl::KTweener {

KTween& KTween::EnsureRunner() {
    if (KTween* r = instance.Get()) return *r;
    GameObject* go = GameObject::Create("_TwMan");
    DontDestroyOnLoad(go);
    return *go->AddComponent<KTween>();  // enabling publishes it as the instance
}

void KTween::Register(std::shared_ptr<BaseTweenHandle> h) {
    if (std::find(tweens.begin(), tweens.end(), h) == tweens.end()) tweens.push_back(std::move(h));
}

void KTween::Unregister(const BaseTweenHandle* h) {
    std::erase_if(tweens, [h](const std::shared_ptr<BaseTweenHandle>& p) { return p.get() == h; });
}

void BaseTweenHandle::StopRoutine() {
    if (KTween* r = runner.Get(); r && !handle.IsNull()) r->StopRoutine(handle);
    handle = {};
}

void BaseTweenHandle::Kill() {
    StopRoutine();
    // Keep this handle alive while it leaves the runner's list (that list may own the last copy).
    std::shared_ptr<BaseTweenHandle> keep;
    if (KTween* r = runner.Get()) {
        for (auto& p : r->tweens)
            if (p.get() == this) keep = p;
        r->Unregister(this);
    }
    stopCallback.Invoke();
    stopCallback.Clear();
    isRunning = false;
}

bool BaseTweenHandle::IsValid() const {
    const KTween* r = runner.Get();
    return r && !handle.IsNull() && r->IsRoutineRunning(handle) && isRunning;
}

}  // namespace kl::KTweener
