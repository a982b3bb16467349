/*
 * Launches volleys of ball copies along a path on a fixed clock and uses sunk copies again.
 * OnStart hides the templates and starts the clock, Mover, which starts one StartBalls routine per
 * volley; that starts one MoveBallAlongPath per template, spaced in time. Each ball's routine
 * takes a copy, runs it to the path's end, lets it sink and parks it in the list from which
 * TakeCopy serves later launches.
 */
#include "game/obstacles/BasketBallEnemy.h"

#include <cmath>

#include "game/obstacles/EnemyRules.h"
#include "platform/assets/SceneBuilder.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/physics/Collider.h"

namespace kl {

namespace {
constexpr float kSinkSeconds = 2;
constexpr size_t kCollidersPerBall = 4;
}  // namespace

void BasketBallEnemy::Describe(FieldBuilder<BasketBallEnemy>& b) {
    b.Include<KartObstacle>()
        .Field("startDelay", &BasketBallEnemy::startDelay)
        .Field("startDelayAmount", &BasketBallEnemy::startDelayAmount, &CheckObstacleDuration)
        .Field("targetBalls", &BasketBallEnemy::targetBalls)
        .Field("path", &BasketBallEnemy::path, &CheckEnemyPath)
        // A ball that stood still would never sink, and every volley would add more.
        .Field("speed", &BasketBallEnemy::speed, &CheckEnemyTravelSpeed)
        .Field("rotationSpeed", &BasketBallEnemy::rotationSpeed, &CheckEnemySpin)
        .Field("offset", &BasketBallEnemy::offset, &CheckObstacleVector)
        .Field("m_interval", &BasketBallEnemy::m_interval, &CheckObstacleDuration)
        .Field("m_inBetweenInterval", &BasketBallEnemy::m_inBetweenInterval, &CheckObstacleDuration);
}

KL_REGISTER_TYPE(BasketBallEnemy, "BasketBallEnemy") {
    BasketBallEnemy::Describe(b);
}

void BasketBallEnemy::OnStart() {
    KartObstacle::OnStart();
    // Room for a volley's sunk copies and for a ball's colliders, so the first sink in play does
    // not grow either list.
    parked_.reserve(targetBalls.size());
    colliders_.reserve(kCollidersPerBall);
    for (auto& ball : targetBalls)
        if (Transform* t = ball.Get()) t->GetGameObject()->SetActive(false);
    EnemyPath* course = path.Get();
    if (!course || !course->Path()) {
        Log::Warning("Basketball enemy '{}' has no path: it throws no balls", GetGameObject()->name);
        return;
    }
    StartRoutine(Mover());
}

Routine BasketBallEnemy::Mover() {
    if (startDelay) co_await WaitSeconds(startDelayAmount);
    StartRoutine(StartBalls());
    float t = 0;
    while (true) {
        t += Time::DeltaTime();
        // The volley has its own routine, so the clock does not wait for it and volleys can
        // overlap: at the default times a ninth ball leaves at 8 x 0.38 = 3.04 s, when the next
        // volley has already begun. Going back to 0 drops the overshoot, so gaps run slightly over
        // m_interval.
        if (t > m_interval) {
            t = 0;
            StartRoutine(StartBalls());
        }
        co_await NextFrame();
    }
}

Routine BasketBallEnemy::StartBalls() {
    for (size_t i = 0; i < targetBalls.size(); ++i) {
        // An empty slot is passed over without using up an interval.
        if (!targetBalls[i]) continue;
        StartRoutine(MoveBallAlongPath(targetBalls[i]));
        co_await WaitSeconds(m_inBetweenInterval);
    }
}

GameObject* BasketBallEnemy::TakeCopy(Transform& ball) {
    for (size_t i = 0; i < parked_.size(); ++i) {
        if (parked_[i].ball.Get() != &ball) continue;
        // Read out before the last entry overwrites this one; the list's order carries no meaning,
        // so nothing needs shifting.
        GameObject* copy = parked_[i].copy.Get();
        parked_[i] = parked_.back();
        parked_.pop_back();
        if (!copy) continue;  // destroyed while parked
        // Undoes the switch-off made before the copy sank.
        SetColliders(*copy, true);
        return copy;
    }
    return Instantiate(ball.GetGameObject(), ball.Parent(), true);
}

void BasketBallEnemy::SetColliders(GameObject& copy, bool enabled) {
    colliders_.clear();
    copy.GetComponentsInChildren(colliders_, true);
    for (Collider* c : colliders_) c->SetEnabled(enabled);
}

Routine BasketBallEnemy::MoveBallAlongPath(Ref<Transform> ball) {
    Transform* original = ball.Get();
    GameObject* made = original ? TakeCopy(*original) : nullptr;
    if (!made) co_return;
    original->GetGameObject()->SetActive(false);
    Transform* c = made->GetTransform();
    // A parked copy still has the place and rotation it sank with, so its whole pose is set anew
    // before it is shown. The template's position is only provisional: the loop writes a path
    // point before its first wait.
    c->SetParent(original->Parent(), true);
    c->SetPosition(original->Position());
    c->SetRotation(Quat::identity);
    c->SetLocalScale({1, 1, 1});
    made->SetActive(true);
    const Ref<Transform> copy = c;
    // Counted only once a copy exists; the loop is left by break alone, so that it leads to the
    // matching decrement.
    ++ballsInPlay_;
    EnemyPath* course = path.Get();
    const VertexPath* p = course ? course->Path() : nullptr;
    const float length = p ? p->Length() : 0;
    float d = 0;
    VertexPath::Cursor place;
    // The spin of a frame, worked out again only when the frame's time changes.
    float spinAngle = NAN;
    Quaternion spin = Quat::identity;
    while (true) {
        // Looked up again each frame, since the ball or the path may be destroyed during a wait.
        Transform* t = copy.Get();
        course = path.Get();
        if (!t || !course) break;
        const float dt = Time::DeltaTime();
        d += dt * speed;
        // The distance does not wrap, so a closed path too is run just once.
        if (d > length) {
            d = 0;
            SetColliders(*t->GetGameObject(), false);  // sinking balls hit nothing
            // The step is fixed from this one frame: at speed 5 and 0.02 s it is 0.1 units a
            // frame, about 10 units over the two seconds if frames stay that long.
            co_await MoveDownwards(kSinkSeconds, speed * dt, copy);
            if (GameObject* sunk = copy.Get() ? copy->GetGameObject() : nullptr) {
                sunk->SetActive(false);
                // Stored with its template, the key TakeCopy searches by.
                parked_.push_back({ball, sunk});
            }
            break;
        }
        // One write a frame: the path point in the parent's space, and the spin about its own Z.
        const Vector3 at = course->Path()->GetPointAtDistance(d, place) + offset;
        const Transform* parent = t->Parent();
        // spinAngle starts as NaN, which equals nothing, so the first pass always works out the
        // spin.
        if (!(dt * rotationSpeed == spinAngle)) {
            spinAngle = dt * rotationSpeed;
            spin = Quat::AngleAxis(spinAngle, Vec3::forward);
        }
        t->SetLocalPositionAndRotation(parent ? parent->InverseTransformPoint(at) : at,
                                       t->LocalRotation() * spin);
        co_await NextFrame();
    }
    --ballsInPlay_;
}

Routine BasketBallEnemy::MoveDownwards(float duration, float step, Ref<Transform> node) {
    float elapsed = 0;
    // A node destroyed on the way down just ends the loop, which is why the caller looks at its
    // copy again before parking it.
    while (Transform* t = node.Get()) {
        t->SetPosition(t->Position() - Vec3::up * step);
        elapsed += Time::DeltaTime();
        if (elapsed > duration) break;
        co_await NextFrame();
    }
}

}  // namespace kl
