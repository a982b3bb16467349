#pragma once
/// The game's own small value tween: one float moves from where it is towards a target at the
/// constant speed that covers start-to-end in `withIn` seconds, one step per frame, with an
/// optional pause condition and completion and stop callbacks. The kart train uses it for its
/// catch-up speed; everything else animates with the tween library (platform/tween).

#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Events.h"
#include "platform/core/Time.h"
#include "platform/math/Math.h"

namespace kl::KTweener {

using TwPredicateFunc = std::function<bool()>;
using TwCallbackFunc = std::function<void()>;
template <typename T>
using TwGetterFunc = std::function<T()>;
template <typename T>
using TwSetterFunc = std::function<void(T)>;

class KTween;

namespace TWutil {
/// One frame's step from `current` towards `end`, never past it.
template <typename T>
T GetNextValue(T current, T start, T end, float within) {
    if constexpr (!std::is_same_v<T, float>) {
        throw std::logic_error("KTween: only float values are implemented");
    } else {
        // No time to take: arrive at once (and never divide by zero into a NaN step).
        if (within <= 0) return end;
        const float step = std::fabs(start - end) / within * Time::DeltaTime();
        return end > start ? std::min(current + step, end) : std::max(current - step, end);
    }
}
/// The arrival test: approximately equal floats.
template <typename T>
bool IsClose(T a, T b) {
    if constexpr (!std::is_same_v<T, float>) {
        throw std::logic_error("KTween: only float values are implemented");
    } else {
        return Mathf::Approximately(a, b);
    }
}
}  // namespace TWutil

class BaseTweenHandle {
public:
    virtual ~BaseTweenHandle() = default;

    RoutineHandle handle;
    Ref<KTween> runner;
    TwPredicateFunc predicate;  // while it answers false the value stands still
    float withIn = 0;
    OnDoAnything<> completionCallback;
    OnDoAnything<> stopCallback;
    bool isRunning = false;

    /// Stops the step routine, unregisters, calls and clears the stop callbacks. Never completes.
    void Kill();
    BaseTweenHandle& OnComplete(TwCallbackFunc cb) {
        completionCallback.Add(std::move(cb));
        return *this;
    }
    BaseTweenHandle& OnStop(TwCallbackFunc cb) {
        stopCallback.Add(std::move(cb));
        return *this;
    }
    /// A step routine exists and the handle is running.
    bool IsValid() const;
    bool IsPlaying() const { return isRunning; }

protected:
    void StopRoutine();
};

template <typename T>
class TweenHandle final : public BaseTweenHandle, public std::enable_shared_from_this<TweenHandle<T>> {
public:
    TwGetterFunc<T> getter;
    TwSetterFunc<T> setter;
    T endValue{};
    T startValue{};

    /// Registers with the runner (once) and starts the step routine, which takes its first step now.
    void StartTween();

private:
    static Routine Step(std::shared_ptr<TweenHandle<T>> self);
};

/// The runner: one per process, on the persistent object "_TwMan", made on first use.
class KTween final : public Behaviour {
public:
    static inline Published<KTween> instance;

    std::vector<std::shared_ptr<BaseTweenHandle>> tweens;

    void DeclareImplementations(Implementations& out) override { out.Add<KTween>(this); }

    static KTween& EnsureRunner();

    template <typename T>
    static std::shared_ptr<TweenHandle<T>> To(TwGetterFunc<T> getter, TwSetterFunc<T> setter, T endValue,
                                              float within, TwPredicateFunc predicate = {},
                                              bool startAutomatically = true) {
        return ToIn(std::make_shared<TweenHandle<T>>(), std::move(getter), std::move(setter), endValue,
                    within, std::move(predicate), startAutomatically);
    }
    /// As To, in a fresh handle the caller made (from memory of its own, say).
    template <typename T>
    static std::shared_ptr<TweenHandle<T>> ToIn(std::shared_ptr<TweenHandle<T>> h, TwGetterFunc<T> getter,
                                                TwSetterFunc<T> setter, T endValue, float within,
                                                TwPredicateFunc predicate = {},
                                                bool startAutomatically = true) {
        KTween& runner = EnsureRunner();
        h->runner = &runner;
        h->getter = std::move(getter);
        h->setter = std::move(setter);
        h->endValue = endValue;
        h->withIn = within;
        h->predicate = std::move(predicate);
        if (h->getter) h->startValue = h->getter();
        if (startAutomatically) h->StartTween();
        return h;
    }

    void Register(std::shared_ptr<BaseTweenHandle> h);
    void Unregister(const BaseTweenHandle* h);
};

template <typename T>
void TweenHandle<T>::StartTween() {
    KTween* r = runner.Get();
    if (!r) r = &KTween::EnsureRunner();
    runner = r;
    // One step routine per handle: a second start replaces the first instead of doubling the speed.
    StopRoutine();
    r->Register(this->shared_from_this());
    handle = r->StartRoutine(Step(this->shared_from_this()));
    if (!r->IsRoutineRunning(handle)) handle = {};  // it arrived on its first step
}

template <typename T>
Routine TweenHandle<T>::Step(std::shared_ptr<TweenHandle<T>> self) {
    self->isRunning = true;
    for (;;) {
        T v = self->getter ? self->getter() : T{};
        if (!self->predicate || self->predicate()) {
            v = TWutil::GetNextValue<T>(v, self->startValue, self->endValue, self->withIn);
            if (TWutil::IsClose<T>(v, self->endValue)) {
                self->completionCallback.Invoke();
                self->completionCallback.Clear();
                self->handle = {};
                self->isRunning = false;
                // Done with: let it go, so finished handles do not pile up in the runner.
                if (KTween* r = self->runner.Get()) r->Unregister(self.get());
                co_return;
            }
        }
        if (self->setter) self->setter(v);
        co_await NextFrame();
    }
}

}  // namespace kl::KTweener
