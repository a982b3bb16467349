#include "game/obstacles/Boxing.h"

#include "platform/assets/TypeRegistry.h"

namespace kl {

void BoxingDesc::Describe(FieldBuilder<BoxingDesc>& b) {
    b.Field("anchor", &BoxingDesc::anchor).Field("sequence", &BoxingDesc::sequence);
}

void Boxing::Describe(FieldBuilder<Boxing>& b) {
    b.Include<KartObstacle>()
        .Field("startDelay", &Boxing::startDelay)
        .Field("startDelayAmount", &Boxing::startDelayAmount, &CheckObstacleDuration)
        .Field("tasks", &Boxing::tasks);
}

KL_REGISTER_TYPE(Boxing, "Boxing") {
    Boxing::Describe(b);
}

void BoxingDesc::StartThing(Behaviour& owner) {
    if (runner && runner->IsRoutineRunning(handle)) runner->StopRoutine(handle);
    runner = &owner;
    if (Transform* a = anchor.Get()) {
        if (!startTaken_) {
            start_ = a->LocalRotation();
            startTaken_ = true;
        }
        a->SetLocalRotation(start_);
    }
    handle = owner.StartRoutine(StartSequence());
}

// RotationTask's step written out here, so that an endless arm starts no routine per step.
Routine BoxingDesc::StartSequence() {
    while (true) {
        bool moved = false;
        for (const RotationTask& step : sequence) {
            const Quaternion q = Quat::Euler(step.localTarget);
            Transform* a = nullptr;
            while ((a = anchor.Get()) && !RotationTask::Step(*a, q, step.rotSpeed, Time::DeltaTime()))
                co_await NextFrame();
            if (!a) break;
            moved = true;
            co_await WaitSeconds(step.postWait);
        }
        // An empty sequence (or a lost anchor) comes round again next frame, not in this one.
        if (!moved) co_await NextFrame();
    }
}

Routine Boxing::OnStartAsync() {
    co_await KartObstacle::OnStartAsync();
    co_await StartRecords(startDelay, startDelayAmount, tasks);
}

}  // namespace kl
