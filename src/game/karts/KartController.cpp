/*
 * Keeps a head-first list of kart states and works out each kart's pose from the one ahead of it.
 * FetchData fills the list once, from Awake or, if the road was not there yet, from Start.
 * StartAsync then seats the player and sets started_, without which LateUpdate never calls
 * UpdateKarts. AddKart and RemoveKartAt change the list, call Relink and only then tell the
 * player, camera and listeners. Lost karts leave the list but can wait as revive records, from
 * which Revive builds a new list while the player is dying.
 */
#include "game/karts/KartController.h"

#include "game/controls/Controls.h"
#include "game/effects/Sound.h"
#include "game/karts/KartAutoPlacement.h"
#include "game/karts/KartCollector.h"
#include "game/karts/KartPlayerAnimationControl.h"
#include "game/obstacles/KartObstacle.h"
#include "platform/assets/SceneBuilder.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/core/Log.h"

namespace kl {

KL_REGISTER_TYPE(KartController, "KartController") {
    b.Field("dirtyMoveSpeed", &KartController::dirtyMoveSpeed)
        .Field("dirtyRotationSpeed", &KartController::dirtyRotationSpeed)
        .Field("speedMultiplierOverTime", &KartController::speedMultiplierOverTime)
        .Field("speedRaiseWithinIfDirty", &KartController::speedRaiseWithinIfDirty)
        .Field("shouldSnapRotation", &KartController::shouldSnapRotation)
        .Field("OnKartChange", &KartController::OnKartChange)
        .Field("karts", &KartController::karts)
        .Method("Revive", &KartController::Revive);
}

// The comparison uses the state in the hierarchy, so an object below a switched-off parent already
// counts as off. Null entries are skipped.
void CartExt::SetActiveObjects(const std::vector<Ref<GameObject>>& objects, bool active) {
    for (const auto& o : objects)
        if (GameObject* go = o.Get(); go && go->ActiveInHierarchy() != active) go->SetActive(active);
}

void KartController::Awake() {
    FetchData();
}

// The tweens write through plain pointers into the states, so they stop before the states go.
// Karts waiting in revive records are destroyed here too.
void KartController::OnDestroy() {
    for (auto& s : train_)
        if (s->dirtyTweener) s->dirtyTweener->Kill();
    DiscardReviveData();
}

// Safe to call again: fetched_ is set only at the very end, so a call that finds no road or no
// karts leaves the next one free to retry.
void KartController::FetchData() {
    if (fetched_) return;
    IKartRoad* road = Implementers::Find<IKartRoad>();
    if (!road || road->SegmentCount() == 0) return;
    road_ = road;
    // The rider this train hangs under; else the level's.
    player_ = GetComponentInParent<IKartPlayer>(true);
    if (!player_) player_ = Implementers::Find<IKartPlayer>();
    // Authored karts keep their order and come first; child karts missing from that list,
    // switched-off ones included, follow. The search keeps a kart that is both listed and a child
    // from entering twice.
    std::erase_if(karts, [](const Ref<Kart>& k) { return !k; });
    for (Kart* k : GetGameObject()->GetComponentsInChildren<Kart>(true))
        if (std::find(karts.begin(), karts.end(), Ref<Kart>(k)) == karts.end()) karts.emplace_back(k);
    if (karts.empty()) return;
    // From here on the train is the one list; the authored one is spent.
    train_.clear();
    // Room for the joins to come, so that one in play allocates no state or list space.
    constexpr size_t kTrainRoom = 64;
    KartState::Reserve(kTrainRoom);
    train_.reserve(kTrainRoom);
    reviveData_.reserve(kTrainRoom);
    thrownParts_.reserve(3 * kTrainRoom);
    looseCollectors_.reserve(4);
    looseRiders_.reserve(4);
    GetGameObject()->ReserveChildren(GetGameObject()->Children().size() + kTrainRoom);
    for (const auto& k : karts) train_.push_back(KartState::Create(k.Get(), player_.Get()));
    karts.clear();
    Relink();
    train_.front()->pathDescription = 0;
    // UpdateKarts puts a kart on this segment when the kart ahead has left the road and it has
    // not.
    lastPath_ = road->SegmentCount() - 1;
    fetched_ = true;
}

void KartController::Start() {
    FetchData();
    StartRoutine(StartAsync());
}

// Seats the player far enough along the road for the whole train to fit behind, then places the
// karts. It returns early, with started_ still false, when the fetch did not succeed or the road
// is too short.
Routine KartController::StartAsync() {
    camRootCtrl_ = Implementers::Find<IKartCamera>();
    // Made now, so the first loss finds them: the clean-up of thrown parts, and the runner of the
    // catch-up tweens, with room for one per kart.
    KartCleanup::For(this);
    if (fetched_) {
        KTweener::KTween& tweens = KTweener::KTween::EnsureRunner();
        tweens.tweens.reserve(tweens.tweens.size() + train_.capacity());
    }
    IKartRoad* road = road_.Get();
    IKartPlayer* player = player_.Get();
    if (!fetched_ || !road || !player) co_return;
    for (const auto& s : train_) {
        Kart* k = s->GetKart();
        if (!k) continue;
        // The length comes from the look, which the kart's own start may not have built yet.
        if (auto* look = k->GetComponent<KartAutoPlacement>()) look->UpdateGraphicsFromData();
        k->InitKart();
    }

    // The head counts half because its centre sits at the player; the others count whole. Three
    // karts of length 4 need 2 + 4 + 4 = 10, which puts their centres at 10, 6 and 2 and the last
    // one's back at the road's start.
    float room = 0;
    for (size_t i = 0; i < train_.size(); ++i)
        if (const Kart* k = train_[i]->GetKart()) room += (i == 0 ? 0.5f : 1.0f) * k->KartLength();

    // Finds the segment that holds the distance `room`, with `before` as the road length ahead of
    // it. For segments of 6 and 8 and a room of 10, the first fails (6 > 10) and the second passes
    // (14 > 10), so start is 1 and before is 6.
    float before = 0;
    int start = -1;
    for (int k = 0; k < road->SegmentCount(); ++k) {
        const float len = road->SegmentLength(k);
        if (before + len > room) {
            start = k;
            break;
        }
        before += len;
    }
    if (start < 0) {
        // No segment can seat the player ahead of the train: refuse the content instead of guessing.
        Log::Error("KartController '{}': the road is {} long, too short for a train that needs more than {}",
                   GetGameObject()->name, before, room);
        refused_ = true;
        co_return;
    }
    // Distance within the chosen segment: 10 - 6 = 4 in the example above.
    const float d = room - before;
    if (Transform* pt = player->KartPlayerTransform()) pt->SetPosition(road->PointAt(start, d));
    if (Transform* group = player->VisualGroup())
        group->SetRotation(road->RotationAt(start, d, group->Rotation()));
    // The third argument is the distance from the road's start, equal to room; the fourth is the
    // distance within the segment.
    player->SetDataInitForKart(start, start, before + d, d);

    // The player was looked up through the parents in FetchData, so that lookup has to come before
    // this detachment. From here on UpdateKarts alone moves the karts along.
    GetTransform()->SetParent(nullptr, true);
    started_ = true;
    UpdateKarts();
}

void KartController::Update() {
    dt_ = Time::DeltaTime();
}

// On the road the train moves only while the control is held, so a gap left by a lost kart also
// stops closing when it is released. A dying player, or one past the road's end, keeps the train
// updating regardless.
void KartController::LateUpdate() {
    IKartPlayer* player = player_.Get();
    if (!started_ || refused_ || !player || !player->KartGameStarted()) return;
    if (player->IsDying() || player->HasLeftRoad() || ControlsRecord::Read().held) UpdateKarts();
}

KartState* KartController::StateOf(const Kart* kart) const {
    if (!kart) return nullptr;
    for (const auto& s : train_)
        if (s->kart == kart) return s.get();
    return nullptr;
}

// Null also comes back for a valid index whose kart object is gone, so callers check the result
// even inside the range.
Kart* KartController::KartAt(int k) const {
    return k >= 0 && k < GetKartCount() ? train_[size_t(k)]->GetKart() : nullptr;
}

std::vector<Ref<Kart>> KartController::Karts() const {
    std::vector<Ref<Kart>> out;
    out.reserve(train_.size());
    for (const auto& s : train_) out.push_back(s->kart);
    return out;
}

float KartController::GetLastPathLastPointElevation() const {
    IKartRoad* road = road_.Get();
    return road ? road->LastPointElevation() : 0.0f;
}

RoutineHandle KartController::Wait(float seconds, std::function<void()> onComplete) {
    return StartRoutine(WaitThen(seconds, std::move(onComplete)));
}

// The callback is taken by value so that it lives in the coroutine's frame; a reference would
// dangle once Wait has returned.
Routine KartController::WaitThen(float seconds, std::function<void()> onComplete) {
    co_await WaitSeconds(seconds);
    if (onComplete) onComplete();
}

// Has to follow every insertion, removal or rebuild of train_. It visits only states in the list,
// so a state just removed is not touched and keeps its former links.
void KartController::Relink() {
    for (size_t i = 0; i < train_.size(); ++i) {
        KartState& s = *train_[i];
        s.aheadState = i > 0 ? train_[i - 1] : nullptr;
        s.previousKart = i > 0 ? train_[i - 1]->kart : Ref<Kart>();
        s.behindState = i + 1 < train_.size() ? train_[i + 1] : nullptr;
        s.nextKart = i + 1 < train_.size() ? train_[i + 1]->kart : Ref<Kart>();
    }
}

// A negative segment leaves the kart where it is. Its present rotation is the fallback where the
// road gives none.
void KartController::PlaceAt(Kart* kart, int segment, float distance) {
    IKartRoad* road = road_.Get();
    if (!kart || !road || segment < 0) return;
    Transform* t = kart->GetTransform();
    t->SetPositionAndRotation(road->PointAt(segment, distance),
                              road->RotationAt(segment, distance, t->Rotation()));
}

// With distance 12 on a segment of length 5 followed by one of length 4, the loop goes 12, 7, 3
// and ends two segments on at distance 3. A distance equal to the length stays on its segment, and
// a negative one is left alone.
void KartController::CarryOver(int& segment, float& distance) const {
    IKartRoad* road = road_.Get();
    if (!road || segment < 0) return;
    // A short segment may not take all of the excess: carry on until one does.
    for (float len = road->SegmentLength(segment); distance > len; len = road->SegmentLength(segment)) {
        if (segment + 1 >= road->SegmentCount()) {
            distance = len;  // no road beyond: the last segment's end point
            return;
        }
        distance -= len;
        ++segment;
    }
}

// Runs from head to tail because each kart reads the state and transform its predecessor was given
// in this same pass. isInMulState is only ever switched on here; a kart gets back to following the
// road through a new state.
void KartController::UpdateKarts() {
    IKartRoad* road = road_.Get();
    IKartPlayer* player = player_.Get();
    if (!road || !player) return;
    const bool playerOnRoad = !player->HasLeftRoad();
    Transform* group = player->VisualGroup();
    Transform* playerTr = player->KartPlayerTransform();
    const Quaternion groupRotation = group ? group->Rotation() : Quat::identity;
    // The karts hang below the controller: its inverse is taken once, not once per kart.
    Transform* self = GetTransform();
    const Matrix4x4 toLocal = self->WorldToLocalMatrix();
    const Quaternion toLocalRotation = Quat::Inverse(self->Rotation());
    // Where the road gives no orientation a kart takes the one of the kart ahead.
    Quaternion aheadRotation = groupRotation;

    for (size_t i = 0; i < train_.size(); ++i) {
        KartState& s = *train_[i];
        Kart* kart = s.kart.Get();
        if (!kart) continue;
        Transform* t = kart->GetTransform();
        Vector3 target;
        Quaternion rotation;
        if (i == 0) {
            // On the road the head copies segment and distance from the player, and the karts
            // behind measure back from those values.
            if (playerOnRoad && !s.isInMulState) {
                s.pathDescription = player->CurrentSegment();
                s.travelledDistance = player->PathTravelled();
                target = playerTr->Position();
            } else {
                // Only the pass in which the head leaves the road adds one frame's step forward;
                // later passes take the player's position as it is.
                const bool first = !s.isInMulState;
                s.isInMulState = true;
                s.pathDescription = -1;
                s.travelledDistance = 0;
                target = playerTr->Position();
                if (first && group) target += group->Forward() * player->PerFramePathIncrement();
            }
            rotation = groupRotation;
        } else {
            KartState& a = *train_[i - 1];
            Kart* ahead = a.kart.Get();
            if (!ahead) continue;
            Transform* at = ahead->GetTransform();
            // Centre-to-centre distance at which the two karts touch: lengths 4 and 6 give 5.
            const float spacing = (ahead->KartLength() + kart->KartLength()) * 0.5f;
            auto followInMul = [&] {
                target = at->Position() - at->Forward() * spacing;
                rotation = at->Rotation();
            };
            auto onRoad = [&](int segment, float distance) {
                s.pathDescription = segment;
                s.travelledDistance = distance;
                target = road->PointAt(segment, distance);
                rotation = road->RotationAt(segment, distance, aheadRotation);
            };
            if (s.isInMulState) {
                followInMul();
            } else if (a.isInMulState) {
                // Distance by which this kart would be past the road's last vertex. With a spacing
                // of 5 and the kart ahead 3 beyond the end, e is -2 and this kart sits 2 before
                // the end of the last segment; with the kart ahead 6 beyond, e is 1 and this kart
                // leaves the road too.
                const float e = Vec3::Distance(road->LastVertex(), at->Position()) - spacing;
                if (e < 0) {
                    onRoad(lastPath_, road->SegmentLength(lastPath_) - std::fabs(e));
                } else {
                    s.isInMulState = true;
                    s.pathDescription = -1;
                    s.travelledDistance = 0;
                    followInMul();
                }
            } else if (a.pathDescription >= 0) {
                const float d = a.travelledDistance - spacing;
                if (d >= 0) {
                    onRoad(a.pathDescription, d);
                } else if (a.pathDescription > 0) {
                    // The shortfall is taken from the end of the preceding segment. If the kart
                    // ahead is 2 along segment 3 and the spacing is 5, d is -3; with segment 2 of
                    // length 10 this kart goes to distance 7 on it.
                    const int prev = a.pathDescription - 1;
                    onRoad(prev, d + road->SegmentLength(prev));
                } else {
                    // Before the road's start: the front of this kart meets the back of the kart ahead.
                    s.pathDescription = a.pathDescription;
                    // The distance stays negative on segment 0, so the next kart back also
                    // computes a negative d and lands in this branch.
                    s.travelledDistance = d;
                    rotation = at->Rotation();
                    // The front's offset in the kart's own frame, freed from its present rotation
                    // so that the new rotation can be applied to it below. Without a front marker
                    // it is half the length along z.
                    const Vector3 frontOffset =
                        kart->Front()
                            ? Quat::Inverse(t->Rotation()) * (kart->Front()->Position() - t->Position())
                            : Vector3(0, 0, kart->KartLength() * 0.5f);
                    const Vector3 aheadBack =
                        ahead->Back() ? ahead->Back()->Position()
                                      : at->Position() - at->Forward() * ahead->KartLength() * 0.5f;
                    target = aheadBack - rotation * frontOffset;
                }
            } else {
                // The kart ahead has neither a segment nor the off-road state, so there is nothing
                // to measure from and this kart keeps its pose.
                continue;
            }
        }

        Vector3 position = target;
        if (playerOnRoad && s.isStateDirty) {
            const Vector3 current = t->Position();
            // Covers a share of the remaining gap each frame: speed 20 and a frame of 0.02 close
            // 0.4 of it. The clamp keeps a long frame from overshooting the target.
            position = current + (target - current) * Mathf::Clamp01(s.dirtyMoveSpeed * dt_);
        }
        Quaternion finalRotation = rotation;
        if (!shouldSnapRotation && s.isStateDirty)
            finalRotation = Quat::Slerp(t->Rotation(), rotation, dirtyRotationSpeed * dt_);
        // The matrices taken before the loop hold only for direct children of the controller; a
        // kart parented elsewhere is set in world space.
        if (t->Parent() == self)
            t->SetLocalPositionAndRotation(MultiplyPoint(toLocal, position), toLocalRotation * finalRotation);
        else
            t->SetPositionAndRotation(position, finalRotation);
        aheadRotation = finalRotation;
        // Off the road position equals target, so a catch-up still running ends there at once.
        // Otherwise the kart snaps to its target from the next pass on, once it is within 0.1.
        if (s.isStateDirty && Vec3::Distance(position, target) < 0.1f) s.isStateDirty = false;
    }
}

// Puts a kart in front of the present head and pushes the player forward by the same distance, so
// the karts already in the train keep their places. With clone a copy joins and the given kart
// stays as it is. Returns false, with the train unchanged, for a null kart, one already in the
// train or a failed copy.
bool KartController::AddKart(Kart* kart, bool clone) {
    if (!kart || StateOf(kart)) return false;
    // A lost kart waits switched off for a revive: only the revive brings it back.
    if (!clone && IsReviveRecord(kart)) return false;

    const std::shared_ptr<KartState> old = train_.empty() ? nullptr : train_.front();
    Kart* oldHead = old ? old->GetKart() : nullptr;
    if (clone) {
        Kart* copy = Instantiate(kart, GetTransform(), false);
        if (!copy) return false;
        Transform* ct = copy->GetTransform();
        if (oldHead)
            ct->SetPositionAndRotation(oldHead->GetTransform()->Position(),
                                       oldHead->GetTransform()->Rotation());
        else
            ct->SetLocalPositionAndRotation(Vec3::zero, Quat::identity);
        kart = copy;
    } else {
        kart->GetTransform()->SetParent(GetTransform(), true);
    }
    kart->InitKart();

    IKartPlayer* player = player_.Get();
    const std::shared_ptr<KartState> head = KartState::Create(kart, player);
    train_.insert(train_.begin(), head);
    Relink();

    // Distance from the old head's centre to the new one's; for an empty train, half the new
    // kart's length.
    const float increment = (kart->KartLength() + (oldHead ? oldHead->KartLength() : 0.0f)) * 0.5f;
    int segment = old ? old->pathDescription : (player ? player->CurrentSegment() : -1);
    float distance = (old ? old->travelledDistance : (player ? player->PathTravelled() : 0.0f)) + increment;
    if (segment >= 0 && !(old && old->isInMulState)) {
        // An old head 8 along a segment of length 10 with an increment of 5 gives 13, which
        // becomes distance 3 on the next segment.
        CarryOver(segment, distance);
        head->pathDescription = segment;
        head->travelledDistance = distance;
        PlaceAt(kart, segment, distance);
    } else if (player) {
        // Beyond the road: the new head rides where the player is.
        head->isInMulState = old && old->isInMulState;
        if (Transform* pt = player->KartPlayerTransform()) kart->GetTransform()->SetPosition(pt->Position());
    }

    // The train is whole: now the others hear of it. Past the road's end the push starts the end.
    const Ref<Kart> added = kart;
    // The head copies the player's place in UpdateKarts, so without this push the new head would
    // fall back onto the old one's spot and shove the whole train backwards.
    if (player) player->MovePlayerIncrementallyCustom(increment);
    if (IKartCamera* cam = camRootCtrl_ ? camRootCtrl_.Get() : Implementers::Find<IKartCamera>())
        cam->FollowNewHead(added ? added->GetTransform() : nullptr);
    if (Kart* k = added.Get()) k->OnAddition();
    Sound::Play(GameSound::KartJoined);
    OnKartChange.Invoke();
    return true;
}

// Returns right after the removal, since the indices have shifted by then. A null or unknown kart
// changes nothing.
void KartController::RemoveKart(Kart* kart) {
    for (size_t i = 0; kart && i < train_.size(); ++i) {
        if (train_[i]->kart != kart) continue;
        RemoveKartAt(static_cast<int>(i));
        return;
    }
}

void KartController::MakeDirty(const std::shared_ptr<KartState>& state) {
    state->isStateDirty = true;
    // Set before the tween starts, because the tween reads its start value from this field. With
    // the default settings the speed climbs from 20 to 20 * 4 = 80, and a further loss starts it
    // from 20 again.
    state->dirtyMoveSpeed = dirtyMoveSpeed;
    // A kart that closed a gap before runs its catch-up tween again: a loss builds nothing new.
    if (auto* again = dynamic_cast<KTweener::TweenHandle<float>*>(state->dirtyTweener.get())) {
        again->Kill();
        again->endValue = dirtyMoveSpeed * speedMultiplierOverTime;
        again->withIn = speedRaiseWithinIfDirty;
        again->startValue = again->getter ? again->getter() : 0.0f;
        again->StartTween();
        return;
    }
    if (state->dirtyTweener) state->dirtyTweener->Kill();
    // A plain pointer keeps the callbacks within std::function's own buffer; the state kills its
    // tween as it goes, so the tween never outlives it.
    KartState* s = state.get();
    state->dirtyTweener = KTweener::KTween::ToIn<float>(
        KartState::CreateDirtyTween(), [s] { return s->dirtyMoveSpeed; },
        [s](float v) { s->dirtyMoveSpeed = v; }, dirtyMoveSpeed * speedMultiplierOverTime,
        speedRaiseWithinIfDirty,
        // The catch-up quickens only while the train moves.
        [] { return ControlsRecord::Read().held; });
}

void KartController::RemoveKartAt(int k) {
    if (k < 0 || k >= GetKartCount()) return;
    // This copy keeps the state alive after the erase, so OnDead can still read where the kart was
    // on the road.
    const std::shared_ptr<KartState> lost = train_[size_t(k)];
    train_.erase(train_.begin() + k);
    if (lost->dirtyTweener) lost->dirtyTweener->Kill();
    // After the erase, index k names the kart that was directly behind the lost one. Losing the
    // tail therefore makes no kart dirty, while losing the head makes all the remaining ones
    // dirty.
    Relink();
    // The karts that were behind it glide forward to close the gap.
    for (size_t i = size_t(k); i < train_.size(); ++i) MakeDirty(train_[i]);

    // The train is whole: now the others hear of it.
    if (Kart* kart = lost->GetKart()) kart->OnDead(*lost);
    Sound::Play(GameSound::KartLost);
    OnKartChange.Invoke();
    IKartCamera* cam = camRootCtrl_ ? camRootCtrl_.Get() : Implementers::Find<IKartCamera>();
    if (!train_.empty()) {
        if (cam) {
            // Reached for a loss anywhere in the train, so the head passed on may be the one the
            // camera already follows.
            Kart* head = GetFirstKart();
            cam->FollowNewHead(head ? head->GetTransform() : nullptr);
        }
        return;
    }
    if (cam) cam->StopForDeath();
    if (IKartPlayer* player = player_.Get()) {
        lastPathDesc_ = player->CurrentSegment();
        // The pose is stored before KillByTrain runs, so that Revive can restore the one the
        // player had before the kill.
        if (Transform* pt = player->KartPlayerTransform()) {
            playerLocalPosition_ = pt->LocalPosition();
            playerLocalEularAngle_ = pt->LocalEulerAngles();
            playerLocalScale_ = pt->LocalScale();
        }
        player->KillByTrain();
    }
}

void KartController::AddThrownParts(const ThrownParts& parts) {
    // Parts destroyed since the last loss are dropped first, which keeps the list from filling
    // with dead entries.
    std::erase_if(thrownParts_, [](const Ref<GameObject>& p) { return !p; });
    thrownParts_.insert(thrownParts_.end(), parts.begin(), parts.end());
}

GameObject* KartController::TrainKartObject(int k) const {
    Kart* kart = KartAt(k);
    return kart ? kart->GetGameObject() : nullptr;
}

// Afterwards Revive has nothing to work from and returns at once, until new losses are recorded.
void KartController::DiscardReviveData() {
    for (const auto& r : reviveData_)
        if (GameObject* go = r.cart.Get()) Destroy(go);
    reviveData_.clear();
}

bool KartController::IsReviveRecord(const Kart* kart) const {
    for (const ReviveCartData& r : reviveData_)
        if (kart && r.cart == kart->GetGameObject()) return true;
    return false;
}

void KartController::SetLastObstacleInteracted(KartObstacle* obstacle) {
    lastObstacleInteracted_ = obstacle;
}

KartObstacle* KartController::LastObstacleInteracted() const {
    return lastObstacleInteracted_.Get();
}

// Works only while the player is dying and records exist. Order matters throughout: parts return
// to their karts, leftovers are destroyed, the list is rebuilt and linked, and only then do the
// karts wake and the camera hear of them.
void KartController::Revive() {
    IKartPlayer* player = player_.Get();
    if (!player || !player->IsDying() || reviveData_.empty()) return;
    // The karts come back at the places where they were lost, within reach of this obstacle.
    if (KartObstacle* obstacle = lastObstacleInteracted_.Get()) obstacle->GetGameObject()->SetActive(false);

    player->ReviveByTrain();
    if (Transform* pt = player->KartPlayerTransform()) {
        pt->SetLocalPosition(playerLocalPosition_);
        pt->SetLocalEulerAngles(playerLocalEularAngle_);
        pt->SetLocalScale(playerLocalScale_);
    }

    // The records' karts take their parts back; what is left loose of karts whose records were
    // discarded (collectors, riders) would otherwise be picked up or seen again.
    for (const ReviveCartData& r : reviveData_)
        if (Kart* kart = r.cart ? r.cart->GetComponent<Kart>() : nullptr) kart->PrepareRevive();
    // PrepareRevive has to run first: a collector or rider counts as loose when no Kart is found
    // above it, so parts not yet returned would be destroyed here.
    for (const Ref<GameObject>& part : thrownParts_) {
        GameObject* go = part.Get();
        if (!go) continue;
        looseCollectors_.clear();
        go->GetComponentsInChildren<KartCollector>(looseCollectors_, true);
        for (KartCollector* c : looseCollectors_)
            if (!c->GetComponentInParent<Kart>(true)) Destroy(c->GetGameObject());
        looseRiders_.clear();
        go->GetComponentsInChildren<PlayerBodyDescription>(looseRiders_, true);
        for (PlayerBodyDescription* b : looseRiders_)
            if (!b->GetComponentInParent<Kart>(true)) Destroy(b->GetGameObject());
    }
    thrownParts_.clear();

    for (auto& s : train_)
        if (s->dirtyTweener) s->dirtyTweener->Kill();
    // The train is rebuilt whole from the records, then its karts wake and take their places. The
    // record list keeps its room for the losses to come.
    train_.clear();
    // The order of the records becomes the order of the train, with the first usable record as
    // head. Records whose object or Kart is gone are passed over.
    for (const auto& r : reviveData_) {
        GameObject* go = r.cart.Get();
        Kart* kart = go ? go->GetComponent<Kart>() : nullptr;
        if (!kart) continue;
        kart->InitKart();
        std::shared_ptr<KartState> state = KartState::Create(kart, player);
        state->pathDescription = r.path;
        state->travelledDistance = r.travelDistance;
        train_.push_back(std::move(state));
    }
    // Only the list is emptied, without DiscardReviveData, which would destroy the karts that have
    // just rejoined the train.
    reviveData_.clear();
    Relink();
    for (const auto& s : train_)
        if (Kart* kart = s->GetKart()) kart->GetGameObject()->SetActive(true);
    for (auto it = train_.rbegin(); it != train_.rend(); ++it)
        if (Kart* kart = (*it)->GetKart()) kart->GetTransform()->SetParent(GetTransform(), true);
    // Back in the train, the riders ride along again (one built while its kart waited starts now).
    for (const auto& s : train_)
        if (Kart* kart = s->GetKart())
            if (auto* rider = kart->GetComponentInChildren<KartPlayerAnimationControl>(true)) {
                rider->LoadRef();
                rider->SetAddedToPlayer();
            }
    // A record without a segment, path -1, is not moved here; UpdateKarts below settles it.
    for (const auto& s : train_) PlaceAt(s->GetKart(), s->pathDescription, s->travelledDistance);
    IKartCamera* cam = camRootCtrl_ ? camRootCtrl_.Get() : Implementers::Find<IKartCamera>();
    Transform* head = GetFirstKart() ? GetFirstKart()->GetTransform() : nullptr;
    if (cam) {
        cam->FollowNewHead(head);
        cam->ReviveAt(head);
    }
    // Called directly because LateUpdate would skip a revived player who is on the road with the
    // control released.
    UpdateKarts();
}

}  // namespace kl
