/*
 * Carries a rider along a list of road segments and, when the list runs out, through a glide to an
 * end target that completes the level. OnStart sets the rider on the first segment; OnStartAsync
 * waits for the started flag, measures the road and launches StartGameLoop, which calls Step on
 * frames where the screen is held. MovePlayerIncrementallyCustom feeds outside pushes into the
 * same Step. When Step reports the road's end, both routes lead to RoadEnd, with roadEndStarted_
 * keeping them from running it twice. Speed is a product of baseMoveSpeed_, speedMod and
 * levelEndSlowdownValue_, and separate tweens drive the three factors.
 */
#include "game/road/Player.h"

#include <memory>

#include "game/controls/Controls.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/core/Engine.h"
#include "platform/tween/Tween.h"

namespace kl {

namespace {
// Without a level session the glide goes this far on along the road's last direction.
constexpr float kFallbackGlideDistance = 10;
// Used without a session and also when the session's speed is not above zero. It is multiplied by
// the frame time, so it counts units per second.
constexpr float kFallbackFinalSpeed = 40;
// The look-ahead that orients the rider along the road.
constexpr float kOrientWindow = 0.5f;
// Paths() returns a mutable reference even without a road, so this list is cleared on each such
// call to drop whatever an earlier caller put in.
std::vector<PathDescription> noPaths;
}  // namespace

bool Player::GameStarted() {
    return instance && ControlsRecord::Read().gameStarted;
}

// Does nothing without a player. Raising the flag can also disable the shop button; clearing it
// does not enable the button again.
void Player::SetGameStarted(bool started) {
    if (!instance) return;
    ControlsRecord::SetGameStarted(started);
    if (!started) return;
    // A missing level progression counts the same as one with meta enabled: in both cases the shop
    // button is switched off.
    const ILevelProgression* flow = Implementers::Find<ILevelProgression>();
    if (!flow || flow->IsMetaEnabled())
        if (IRunSession* session = Implementers::Find<IRunSession>())
            session->SetShopButtonInteractable(false);
}

// Hands out the road's own list, so a write through it, such as the completed mark in
// AdvanceSegment, lands in the road itself.
std::vector<PathDescription>& Player::Paths() const {
    PathGenerator* road = road_.Get();
    if (!road) {
        noPaths.clear();
        return noPaths;
    }
    return road->allPaths;
}

// The range is checked on each call, so -1 or an index left over from a longer list gives null.
// The pointer goes into the road's vector and must not be kept across a change of that list.
PathDescription* Player::CurrentPath() const {
    auto& paths = Paths();
    if (curPathIndex_ < 0 || curPathIndex_ >= static_cast<int>(paths.size())) return nullptr;
    return &paths[static_cast<size_t>(curPathIndex_)];
}

int Player::CurrentSegment() const {
    return CurrentPath() ? curPathIndex_ : -1;
}

// With a base speed of 35, speedMod 1, no slowdown and a frame of 0.02 s this gives 0.7 units. It
// is 0 while baseMoveSpeed_ is 0, that is, whenever the screen is not held.
float Player::PerFramePathIncrement() const {
    return baseMoveSpeed_ * speedMod * Time::DeltaTime() * levelEndSlowdownValue_;
}

void Player::Awake() {
    // Must be taken before a boost changes speedMod: SpeedModifier and OnCustomReborn both return
    // to this value.
    authoredSpeedMod_ = speedMod;
}

// The tween setters write through a raw this pointer, so the tweens are killed before the player
// goes away.
void Player::OnDestroy() {
    speedTween_.Kill();
    slowdownTween_.Kill();
    StopSpeedEffects();
}

void Player::OnStart() {
    // The flag lives in ControlsRecord and not in the player, so it is cleared here to make
    // OnStartAsync wait for a fresh start.
    ControlsRecord::SetGameStarted(false);
    hasLevelMulStarted_ = false;
    road_ = PathGenerator::Instance();
    auto& paths = Paths();
    curPathIndex_ = paths.empty() ? -1 : 0;
    pID_ = 0;
    const PathDescription* first = CurrentPath();
    if (!first || !first->path) return;
    const Vector3 direction = first->path->GetDirectionAtDistance(0);
    // A direction this short gives no usable heading, so the authored rotation stays.
    if (Vec3::Magnitude(direction) > 0.02f) GetTransform()->SetRotation(Quat::LookRotation(direction));
    GetTransform()->SetPosition(first->path->GetPointAtTime(0));
}

// The road is measured only after the start, so totalLength_ is 0 until then and pushes made
// earlier report a progress of 0.
Routine Player::OnStartAsync() {
    co_await Actor::OnStartAsync();
    co_await NextFrame();
    co_await WaitUntil([] { return ControlsRecord::Read().gameStarted; });
    session_ = Ref<IRunSession>(Implementers::Find<IRunSession>());
    totalLength_ = 0;
    for (const auto& segment : Paths()) totalLength_ += segment.Length();
    lastPathIndex_ = static_cast<int>(Paths().size()) - 1;
    onStartGame.Invoke();
    onUpdateRoadData.Invoke();
    // A push through MovePlayerIncrementallyCustom can begin the road end while this routine still
    // waits; no loop is started then.
    if (!roadEndStarted_) gameLoop_ = StartRoutine(StartGameLoop());
}

// The tween starts from whatever baseMoveSpeed_ holds, so the caller sets moveSpeedMin first. The
// old tween is killed because two of them would write the same field.
void Player::StartSpeedTween() {
    speedTween_.Kill();
    speedTween_ = Tweens::To([this] { return baseMoveSpeed_; }, [this](float v) { baseMoveSpeed_ = v; },
                             moveSpeedMax, raiseSpeedWithin)
                      .SetLink(this);
}

// The next index comes from pID_, not from curPathIndex_. With three segments pID_ goes 0, 1, 2
// and then 3, where false is returned and curPathIndex_ stays at 2.
bool Player::AdvanceSegment() {
    if (PathDescription* segment = CurrentPath()) segment->completed = true;
    ++pID_;
    if (pID_ >= static_cast<int>(Paths().size())) return false;
    curPathIndex_ = pID_;
    return true;
}

// Works from lastPathIndex_, so it still finds the road's last stretch after RoadEnd has set
// curPathIndex_ to -1. The path remains owned by its segment.
const VertexPath* Player::LastSegmentPath() const {
    auto& paths = Paths();
    if (lastPathIndex_ < 0 || lastPathIndex_ >= static_cast<int>(paths.size())) return nullptr;
    return paths[static_cast<size_t>(lastPathIndex_)].path.get();
}

void Player::PlaceOnPath() {
    const PathDescription* segment = CurrentPath();
    if (!segment || !segment->path) return;
    const VertexPath& path = *segment->path;
    // pathTraveled_ counts from the start of the current segment; the distance over the whole run
    // is curLengthAbs_.
    GetTransform()->SetPosition(path.GetPointAtDistance(pathTraveled_));
}

void Player::OrientAlongRoad() {
    const PathDescription* segment = CurrentPath();
    if (!segment || !segment->path) return;
    const VertexPath& path = *segment->path;
    const float length = path.Length();
    // Near the segment's end the window slides back so it stays on the segment.
    const float ahead = std::min(pathTraveled_ + kOrientWindow, length);
    // On a segment of length 10 with 9.8 travelled, ahead is capped at 10 and base becomes 9.5, so
    // the heading is still taken over the full window.
    const float base = ahead - kOrientWindow;
    const Vector3 forward = path.GetPointAtDistance(ahead) - path.GetPointAtDistance(base);
    // Two nearly equal points give no direction; the group keeps its last rotation and normalRoad_
    // its last value.
    if (Vec3::Magnitude(forward) <= 0.02f) return;
    normalRoad_ = RoadNormalAtDistance(path, pathTraveled_);
    // Only the inner group turns with the road. The player's own transform keeps the rotation it
    // got in OnStart.
    if (Transform* group = playerInternalGroup.Get())
        group->SetRotation(Quat::LookRotation(forward, normalRoad_));
}

// False means just one thing: the last segment has been passed. A missing segment or path returns
// true without moving, so callers do not take it for the road's end.
bool Player::Step(float increment, float startOnNextSegment) {
    PathDescription* segment = CurrentPath();
    if (!segment || !segment->path) return true;
    pathTraveled_ += increment;
    // Takes the whole increment even when a segment ends within it. With 9.8 of 10 travelled and
    // an increment of 0.7, this grows by 0.7 while the next segment starts at startOnNextSegment.
    curLengthAbs_ += increment;
    if (pathTraveled_ >= segment->Length()) {
        // The segment pointer still names the finished segment after this call, which is why its
        // length can be used when there is no next one.
        if (!AdvanceSegment()) {
            // Past the last segment: the player waits at its end point for the road-end sequence.
            pathTraveled_ = segment->Length();
            return false;
        }
        pathTraveled_ = startOnNextSegment;
        // Raised after both the index and the distance have changed, so listeners read the new
        // segment's data.
        onUpdateRoadData.Invoke();
    }
    // Listeners run after pathTraveled_ has changed but before the transform moves, so they still
    // see the old position.
    OnMoveUponPath.Invoke(increment);
    PlaceOnPath();
    OrientAlongRoad();
    return true;
}

Routine Player::StartGameLoop() {
    while (true) {
        // The road end can also be started by a push from outside, so the flags are tested again
        // on each pass.
        if (roadCompleted_ || roadEndStarted_) co_return;
        if (HasDeathBeenStarted()) co_await NextFrame();

        const Controls& controls = ControlsRecord::Read();
        // Each new press starts again from moveSpeedMin and climbs to moveSpeedMax, with the
        // default settings from 35 to 50 within 0.8 s.
        if (controls.pressed) {
            baseMoveSpeed_ = moveSpeedMin;
            StartSpeedTween();
        }
        if (controls.held && CurrentPath()) {
            // The excess beyond a finished segment is dropped: the next one starts at one step.
            if (!Step(PerFramePathIncrement(), PerFramePathIncrement())) {
                // Set before RoadEnd is awaited, so that a push arriving during the glide finds
                // BeginRoadEnd closed.
                roadEndStarted_ = true;
                co_await RoadEnd();
                co_return;
            }
        }
        // For example, 30 units moved on a road of 120 give 0.25. A road not yet measured, or
        // without length, gives 0 instead of a division by zero.
        progress_ = totalLength_ > 0 ? curLengthAbs_ / totalLength_ : 0;
        OnUpdateBall.Invoke();
        onUpdateBall.Invoke();
        // The tween has to be killed along with the reset, or it would lift the speed again while
        // the screen is not held.
        if (controls.released || !controls.held) {
            baseMoveSpeed_ = 0;
            speedTween_.Kill();
        }
        co_await NextFrame();
    }
}

// Needs lastPathLastPt_, so RoadEnd stores that point first. Each call creates a new target object
// in the player's scene. Without a last segment the player's own forward direction is used.
LevelEndTargetData Player::FallbackTarget() {
    LevelEndTargetData data;
    Vector3 direction = GetTransform()->Forward();
    if (const VertexPath* last = LastSegmentPath())
        direction = last->GetDirectionAtDistance(last->Length(), EndOfPathInstruction::Stop);
    GameObject* target = GameObject::Create("RoadEndTarget", GetGameObject()->GetScene());
    // From a last point of (0, 0, 50) and a direction of (0, 0, 1) the target lands at (0, 0, 60).
    target->GetTransform()->SetPosition(lastPathLastPt_ +
                                        Vec3::Normalize(direction) * kFallbackGlideDistance);
    fallbackTarget_ = target;
    data.targetPoint = target->GetTransform();
    data.isLastPoint = true;
    return data;
}

void Player::BeginRoadEnd() {
    if (roadEndStarted_ || roadCompleted_) return;
    roadEndStarted_ = true;
    // The loop is stopped first so that it cannot move the transform while the glide does.
    StopRoutine(gameLoop_);
    StartRoutine(RoadEnd());
}

Routine Player::RoadEnd() {
    // The road may end before the run's start took its measure (a kart joining at the very end).
    if (lastPathIndex_ < 0) lastPathIndex_ = static_cast<int>(Paths().size()) - 1;
    if (!session_) session_ = Ref<IRunSession>(Implementers::Find<IRunSession>());
    // From here CurrentPath() is null, so Step and outside pushes no longer move the player along
    // the road.
    curPathIndex_ = -1;
    pathTraveled_ = 0;
    lastPathLastPt_ = GetTransform()->Position();
    // Set before the callback, so a listener that asks HasLeftRoad() already gets true.
    hasLevelMulStarted_ = true;
    OnLevelMulStarted.Invoke();

    IRunSession* session = session_.Get();
    if (session) session->StartMulParticleAndOrientCamera();
    const LevelEndTargetData target = session ? session->GetLevelEndTargetPointData() : FallbackTarget();
    if (session) session->SetEndBlockReached(target.isLastPoint);

    if (ILevelProgression* flow = Implementers::Find<ILevelProgression>()) {
        IUnlockProgress* unlock = Implementers::Find<IUnlockProgress>();
        if (unlock) {
            // This reads the displayed number before CompleteLevel, while the call further down
            // reads it afterwards and takes one off. The two name the same level only if
            // CompleteLevel raises the number by one.
            unlock->UpdateUnlockProgress(flow->DisplayedLevelNumber());
            unlock->UpdateUnlockCurrentItem();
        }
        flow->CompleteLevel();
        // Without a level session nobody raises the load flag: the level goes once the glide ends.
        const bool hadSession = session != nullptr;
        // The condition may be asked after the session or player has gone, so it holds refs and
        // answers true when they are empty, which keeps loading from waiting on them for good.
        flow->LoadNextLevelWhen([s = Ref<IRunSession>(session), me = Ref<Player>(this), hadSession] {
            if (hadSession) return s ? s->NowLoadNextLevel() : true;
            return me ? me->roadCompleted_ : true;
        });
        if (unlock) unlock->UnlockNextLevelLoading(flow->DisplayedLevelNumber() - 1);
    }

    co_await MoveThroughMultipliers(target);
    // Set only after the glide, since the load condition above reads it when there is no session,
    // and before the event, so listeners find the level completed.
    roadCompleted_ = true;
    progress_ = 1;
    onLevelCompleted.Invoke();
}

// The goal is read once, so a target that moves later is not followed. Without a target point the
// goal is the player's own position and the glide ends in its first pass. The target is taken by
// value because the routine uses it across frames.
Routine Player::MoveThroughMultipliers(LevelEndTargetData target) {
    Transform* self = GetTransform();
    const Vector3 goal = target.targetPoint ? target.targetPoint->Position() : self->Position();
    const float startDistance = Vec3::Distance(self->Position(), goal);
    Vector3 up = Vec3::up;
    if (const VertexPath* last = LastSegmentPath()) up = RoadNormalAtDistance(*last, last->Length());
    float speed = session_ ? session_->PlayerMoveSpeedAtFinal() : kFallbackFinalSpeed;
    // A speed of zero or less would never arrive.
    if (!(speed > 0)) speed = kFallbackFinalSpeed;

    bool reachShown = false;
    bool slowdownStarted = false;
    while (true) {
        // At speed 40 and a frame of 0.02 s this moves 0.8 units, or 0.48 once the slowdown has
        // reached 0.6. MoveTowards stops at the goal and does not overshoot it.
        self->SetPosition(
            Vec3::MoveTowards(self->Position(), goal, speed * Time::DeltaTime() * levelEndSlowdownValue_));
        if (!reachShown) {
            if (RoadEndBlock* block = target.block.Get()) {
                const Transform* group = block->MeshGroup();
                // The product turns from negative to zero or more as the player crosses the plane
                // through the block's group, square to its forward. A long frame that jumps over
                // the plane still counts.
                if (group && Vec3::Dot(group->Forward(), self->Position() - group->Position()) >= 0) {
                    reachShown = true;
                    block->PlayReachParticles();
                    if (RoadEndBlock* next = target.nextBlock.Get()) next->Taunt();
                }
            }
        }
        const float left = Vec3::Distance(self->Position(), goal);
        // A glide that starts at its target counts as at its last tenth at once.
        const float share = startDistance > 0 ? left / startDistance : 0;
        // On a glide of 30 units this starts when 3 are left. The slowdown ends at 0.6 and not at
        // 0, so the player still arrives.
        if (!slowdownStarted && share <= 0.1f) {
            slowdownStarted = true;
            slowdownTween_.Kill();
            slowdownTween_ = Tweens::To([this] { return levelEndSlowdownValue_; },
                                        [this](float v) { levelEndSlowdownValue_ = v; }, 0.6f, slowdownWithin)
                                 .SetLink(this);
            if (IRunSession* session = session_.Get()) session->StartLevelEndGameplay(target.isLastPoint);
        }
        // Leaves before LookAt, which would have almost no direction left to turn to.
        if (left < 0.04f) co_return;
        if (Transform* group = playerInternalGroup.Get()) group->LookAt(goal, up);
        co_await NextFrame();
    }
}

// A dead or dying player gets no boost, and onDone is not called then.
void Player::OnEnterSpeedModifier(float modifier, float raiseWithin, float duration, float normalizeWithin,
                                  std::function<void()> onDone) {
    if (IsDead() || HasDeathBeenStarted()) return;
    speedRaiseTween_.Kill();
    speedNormalizeTween_.Kill();
    StartRoutine(SpeedModifier(modifier, raiseWithin, duration, normalizeWithin, std::move(onDone)));
}

// Leaves speedMod wherever the tweens had brought it; a caller that wants normal speed resets it,
// as OnCustomReborn does.
void Player::StopSpeedEffects() {
    speedRaiseTween_.Kill();
    speedNormalizeTween_.Kill();
}

Routine Player::SpeedModifier(float modifier, float raiseWithin, float duration, float normalizeWithin,
                              std::function<void()> onDone) {
    // The tweens mark their run done on the player, not in this frame: a stopped routine must not
    // be written to by a tween that outlives it, and a newer boost's tween must not wake this one.
    const uint32_t run = ++speedRun_;
    speedRaiseTween_ =
        Tweens::To([this] { return speedMod; }, [this](float v) { speedMod = v; }, modifier, raiseWithin)
            .SetLink(this)
            .OnComplete([this, run] { speedRaisedRun_ = run; });
    co_await WaitUntil([this, run] { return speedRaisedRun_ == run; });
    co_await WaitSeconds(duration);
    speedNormalizeTween_.Kill();
    // Returns to the authored value and not to the one found at the start, which could be the
    // raised value of an earlier boost.
    speedNormalizeTween_ = Tweens::To([this] { return speedMod; }, [this](float v) { speedMod = v; },
                                      authoredSpeedMod_, normalizeWithin)
                               .SetLink(this)
                               .OnComplete([this, run] { speedNormalizedRun_ = run; });
    co_await WaitUntil([this, run] { return speedNormalizedRun_ == run; });
    if (onDone) onDone();
}

// Moves the player whether or not the screen is held. At a segment's end the next one starts at 0,
// unlike in the game loop, which starts it at one step.
void Player::MovePlayerIncrementallyCustom(float increment) {
    // Once the player has left the road there is no segment to move along.
    if (!CurrentPath() || !CurrentPath()->path) return;
    if (!Step(increment, 0)) {
        // Pushed past the road's end (a kart joining at the very end): the same sequence as the run's.
        onUpdateRoadData.Invoke();
        BeginRoadEnd();
        return;
    }
    if (!roadCompleted_) progress_ = totalLength_ > 0 ? curLengthAbs_ / totalLength_ : 0;
    OnUpdateBall.Invoke();
    onUpdateBall.Invoke();
}

// Only sets the counters; the transform follows on the next Step. Despite its name curProgress is
// a length, stored in curLengthAbs_, not a share from 0 to 1. pID is stored unchecked and decides
// which segment AdvanceSegment goes to next.
void Player::SetDataInitForKart(PathDescription* path, int pID, float curProgress,
                                float curTravelledDistance) {
    const int index = road_ ? road_->IndexOf(path) : -1;
    curPathIndex_ = index >= 0 ? index : -1;
    pID_ = pID;
    curLengthAbs_ = curProgress;
    pathTraveled_ = curTravelledDistance;
}

void Player::SetDataInitForKart(int segment, int pID, float curProgress, float curTravelledDistance) {
    auto& paths = Paths();
    PathDescription* path =
        segment >= 0 && segment < static_cast<int>(paths.size()) ? &paths[size_t(segment)] : nullptr;
    SetDataInitForKart(path, pID, curProgress, curTravelledDistance);
}

Vector3 Player::GetPositionAtDistance(float travelDistance, const PathDescription* pDesc) const {
    if (!pDesc || !pDesc->path) return GetTransform()->Position();
    return pDesc->path->GetPointAtDistance(travelDistance);
}

Quaternion Player::GetRotationAtDistance(const PathDescription* pDesc, float travelDistance,
                                         const Transform* targetTransform, bool /*willDebug*/) const {
    const Quaternion fallback = targetTransform ? targetTransform->Rotation() : Quat::identity;
    return RoadRotationAtDistance(pDesc, travelDistance, fallback);
}

// The base class goes first, then all routines stop, so the loop started below is the only one.
// Tweens are not routines and have to be stopped separately.
void Player::OnCustomReborn() {
    ReactorActor::OnCustomReborn();
    StopAllRoutines();
    // A boost cut short by the death ends with it: the revived run is at normal speed.
    StopSpeedEffects();
    speedMod = authoredSpeedMod_;
    if (!roadEndStarted_) gameLoop_ = StartRoutine(StartGameLoop());
}

// These names are the keys used in authored data. BuildRoadPrefab writes "Player" and
// "playerInternalGroup" as text, so a rename has to be made there too.
KL_REGISTER_TYPE(Player, "Player") {
    b.Include<ReactorActor>();  // the actor's and reactor's authored settings
    b.Field("moveSpeedMin", &Player::moveSpeedMin)
        .Field("moveSpeedMax", &Player::moveSpeedMax)
        .Field("raiseSpeedWithin", &Player::raiseSpeedWithin)
        .Field("speedMod", &Player::speedMod)
        .Field("slowdownWithin", &Player::slowdownWithin)
        .Field("playerInternalGroup", &Player::playerInternalGroup)
        .Field("onStartGame", &Player::onStartGame)
        .Field("onUpdateRoadData", &Player::onUpdateRoadData)
        .Field("onUpdateBall", &Player::onUpdateBall)
        .Field("onLevelCompleted", &Player::onLevelCompleted)
        .Field("OnMoveUponPath", &Player::OnMoveUponPath)
        .Method("MovePlayerIncrementallyCustom", &Player::MovePlayerIncrementallyCustom);
}

}  // namespace kl
