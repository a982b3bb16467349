#include "game/road/Player.h"

#include <memory>

#include "game/flow/FlowHooks.h"
#include "game/flow/LevelManagerV2.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/tween/Tween.h"

namespace kl {

namespace {
// Without a level session the glide goes this far on along the road's last direction.
constexpr float kFallbackGlideDistance = 10;
constexpr float kFallbackFinalSpeed = 40;
std::vector<PathDescription> noPaths;
}  // namespace

bool RoadEndHooks::LevelManagerOk() {
    return isOk ? isOk() : LevelManagerV2::IsOk();
}
bool RoadEndHooks::MetaEnabled() {
    if (!LevelManagerOk()) return true;
    return metaEnabled ? metaEnabled() : LevelManagerV2::MetaEnabled();
}
int RoadEndHooks::CurLevelNum() {
    return curLevelNum ? curLevelNum() : LevelManagerV2::CurLevelNum();
}
void RoadEndHooks::DoNextLevelCalculation() {
    if (doNextLevelCalculation)
        doNextLevelCalculation();
    else
        LevelManagerV2::DoNextLevelCalculation();
}
void RoadEndHooks::LoadNextLevel(std::function<bool()> whenToLoad) {
    if (loadNextLevel)
        loadNextLevel(std::move(whenToLoad));
    else
        LevelManagerV2::LoadNextLevel(std::move(whenToLoad));
}

bool Player::GameStarted() {
    const Player* p = instance.Get();
    return p && p->gameStarted_;
}

void Player::SetGameStarted(bool started) {
    Player* p = instance.Get();
    if (!p) return;
    p->gameStarted_ = started;
    if (started && RoadEndHooks::MetaEnabled())
        if (RunSession* session = RunSession::current.Get()) session->SetShopButtonInteractable(false);
}

std::vector<PathDescription>& Player::Paths() const {
    PathGenerator* road = road_.Get();
    if (!road) {
        noPaths.clear();
        return noPaths;
    }
    return road->allPaths;
}

PathDescription* Player::CurrentPath() const {
    auto& paths = Paths();
    if (curPathIndex_ < 0 || curPathIndex_ >= static_cast<int>(paths.size())) return nullptr;
    return &paths[static_cast<size_t>(curPathIndex_)];
}

float Player::PerFramePathIncrement() const {
    return baseMoveSpeed_ * speedMod * Time::DeltaTime() * levelEndSlowdownValue_;
}

void Player::Awake() {
    instance = this;
    // The level's tap handling reaches the player through the flow's hook.
    FlowHooks::setGameStarted = [] { SetGameStarted(true); };
}

void Player::OnDestroy() {
    if (instance.Get() == this) instance.Reset();
    speedTween_.Kill();
    slowdownTween_.Kill();
    speedRaiseTween_.Kill();
    speedNormalizeTween_.Kill();
}

void Player::OnStart() {
    instance = this;
    gameStarted_ = false;
    hasLevelMulStarted_ = false;
    road_ = PathGenerator::Instance();
    auto& paths = Paths();
    curPathIndex_ = paths.empty() ? -1 : 0;
    pID_ = 0;
    const PathDescription* first = CurrentPath();
    if (!first || !first->path) return;
    const Vector3 direction = first->path->GetDirectionAtDistance(0);
    if (Vec3::Magnitude(direction) > 0.02f) GetTransform()->SetRotation(Quat::LookRotation(direction));
    GetTransform()->SetPosition(first->path->GetPointAtTime(0));
}

Routine Player::OnStartAsync() {
    co_await Actor::OnStartAsync();
    co_await NextFrame();
    co_await WaitUntil([this] { return gameStarted_; });
    session_ = RunSession::current;
    kartController_ = GameObject::FindWithTag("g_cart_controller");
    totalLength_ = 0;
    for (const auto& segment : Paths()) totalLength_ += segment.Length();
    lastPathIndex_ = static_cast<int>(Paths().size()) - 1;
    onStartGame.Invoke();
    onUpdateRoadData.Invoke();
    StartRoutine(StartGameLoop());
}

void Player::StartSpeedTween() {
    speedTween_.Kill();
    speedTween_ = Tweens::To([this] { return baseMoveSpeed_; }, [this](float v) { baseMoveSpeed_ = v; },
                             moveSpeedMax, raiseSpeedWithin)
                      .SetLink(this);
}

bool Player::AdvanceSegment() {
    if (PathDescription* segment = CurrentPath()) segment->completed = true;
    ++pID_;
    if (pID_ >= static_cast<int>(Paths().size())) return false;
    curPathIndex_ = pID_;
    return true;
}

const VertexPath* Player::LastSegmentPath() const {
    auto& paths = Paths();
    if (lastPathIndex_ < 0 || lastPathIndex_ >= static_cast<int>(paths.size())) return nullptr;
    return paths[static_cast<size_t>(lastPathIndex_)].path.get();
}

void Player::PlaceOnPath() {
    const PathDescription* segment = CurrentPath();
    if (!segment || !segment->path) return;
    const VertexPath& path = *segment->path;
    GetTransform()->SetPosition(path.GetPointAtDistance(pathTraveled_));
}

Routine Player::StartGameLoop() {
    while (true) {
        if (roadCompleted_) co_return;
        if (HasDeathBeenStarted()) co_await NextFrame();

        if (Input::GetMouseButtonDown(0)) {
            baseMoveSpeed_ = moveSpeedMin;
            StartSpeedTween();
        }
        PathDescription* segment = CurrentPath();
        if (Input::GetMouseButton(0) && segment) {
            const float step = PerFramePathIncrement();
            pathTraveled_ += step;
            curLengthAbs_ += step;
            if (pathTraveled_ >= segment->Length()) {
                if (AdvanceSegment()) {
                    segment = CurrentPath();
                    // The excess beyond the old segment is dropped: the new one starts at one step.
                    pathTraveled_ = PerFramePathIncrement();
                    onUpdateRoadData.Invoke();
                } else {
                    co_await RoadEnd();
                    co_return;
                }
            }
            OnMoveUponPath.Invoke(step);
            PlaceOnPath();
            if (segment->path) {
                const VertexPath& path = *segment->path;
                const float length = path.Length();
                const float t = pathTraveled_;
                const Vector3 forward = t + 0.5f > length
                                            ? path.GetPointAtDistance(t) - path.GetPointAtDistance(t - 0.5f)
                                            : path.GetPointAtDistance(t + 0.5f) - path.GetPointAtDistance(t);
                if (Vec3::Magnitude(forward) > 0.02f) {
                    normalRoad_ = RoadNormalAtDistance(path, t);
                    if (Transform* group = playerInternalGroup.Get())
                        group->SetRotation(Quat::LookRotation(forward, normalRoad_));
                }
            }
        }
        progress_ = totalLength_ > 0 ? curLengthAbs_ / totalLength_ : 0;
        OnUpdateBall.Invoke();
        onUpdateBall.Invoke();
        if (Input::GetMouseButtonUp(0) || !Input::GetMouseButton(0)) {
            baseMoveSpeed_ = 0;
            speedTween_.Kill();
        }
        co_await NextFrame();
    }
}

LevelEndTargetData Player::FallbackTarget() {
    LevelEndTargetData data;
    Vector3 direction = GetTransform()->Forward();
    if (const VertexPath* last = LastSegmentPath())
        direction = last->GetDirectionAtDistance(last->Length(), EndOfPathInstruction::Stop);
    GameObject* target = GameObject::Create("RoadEndTarget", GetGameObject()->GetScene());
    target->GetTransform()->SetPosition(lastPathLastPt_ +
                                        Vec3::Normalize(direction) * kFallbackGlideDistance);
    fallbackTarget_ = target;
    data.targetPoint = target->GetTransform();
    data.isLastPoint = true;
    return data;
}

Routine Player::RoadEnd() {
    curPathIndex_ = -1;
    pathTraveled_ = 0;
    lastPathLastPt_ = GetTransform()->Position();
    hasLevelMulStarted_ = true;
    OnLevelMulStarted.Invoke();

    RunSession* session = session_.Get();
    if (session) session->StartMulParticleAndOrientCamera();
    const LevelEndTargetData target = session ? session->GetLevelEndTargetPointData() : FallbackTarget();
    if (session) session->SetEndBlockReached(target.isLastPoint);

    if (RoadEndHooks::LevelManagerOk()) {
        if (RoadEndHooks::updateUnlockProgress)
            RoadEndHooks::updateUnlockProgress(RoadEndHooks::CurLevelNum());
        if (RoadEndHooks::updateUnlockCurrentItem) RoadEndHooks::updateUnlockCurrentItem();
        RoadEndHooks::DoNextLevelCalculation();
        // Without a level session nobody raises the load flag: the level goes once the glide ends.
        const bool hadSession = session != nullptr;
        RoadEndHooks::LoadNextLevel([s = Ref<RunSession>(session), me = Ref<Player>(this), hadSession] {
            if (hadSession) return s ? s->NowLoadNextLevel() : true;
            return me ? me->roadCompleted_ : true;
        });
        if (RoadEndHooks::unlockNextLevelLoading)
            RoadEndHooks::unlockNextLevelLoading(RoadEndHooks::CurLevelNum() - 1);
    }

    co_await MoveThroughMultipliers(target);
    roadCompleted_ = true;
    progress_ = 1;
    onLevelCompleted.Invoke();
}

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
        self->SetPosition(
            Vec3::MoveTowards(self->Position(), goal, speed * Time::DeltaTime() * levelEndSlowdownValue_));
        if (!reachShown) {
            if (RoadEndBlock* block = target.block.Get()) {
                const Transform* group = block->MeshGroup();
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
        if (!slowdownStarted && share <= 0.1f) {
            slowdownStarted = true;
            slowdownTween_.Kill();
            slowdownTween_ = Tweens::To([this] { return levelEndSlowdownValue_; },
                                        [this](float v) { levelEndSlowdownValue_ = v; }, 0.6f, slowdownWithin)
                                 .SetLink(this);
            if (RunSession* session = session_.Get()) session->StartLevelEndGameplay(target.isLastPoint);
        }
        if (left < 0.04f) co_return;
        if (Transform* group = playerInternalGroup.Get()) group->LookAt(goal, up);
        co_await NextFrame();
    }
}

void Player::OnEnterSpeedModifier(float modifier, float raiseWithin, float duration, float normalizeWithin,
                                  std::function<void()> onDone) {
    if (IsDead() || HasDeathBeenStarted()) return;
    speedRaiseTween_.Kill();
    speedNormalizeTween_.Kill();
    StartRoutine(SpeedModifier(modifier, raiseWithin, duration, normalizeWithin, std::move(onDone)));
}

Routine Player::SpeedModifier(float modifier, float raiseWithin, float duration, float normalizeWithin,
                              std::function<void()> onDone) {
    // Completion flags live beside the tween, not in this frame: a stopped routine must not be
    // written to by a tween that outlives it.
    auto raised = std::make_shared<bool>(false);
    speedRaiseTween_ =
        Tweens::To([this] { return speedMod; }, [this](float v) { speedMod = v; }, modifier, raiseWithin)
            .SetLink(this)
            .OnComplete([raised] { *raised = true; });
    // The wait reads the flag through a plain pointer: a shared_ptr captured by the awaited
    // condition was destroyed twice when the routine ended (seen under the sanitizers).
    const bool* raisedFlag = raised.get();
    co_await WaitUntil([raisedFlag] { return *raisedFlag; });
    co_await WaitSeconds(duration);
    speedNormalizeTween_.Kill();
    auto normalized = std::make_shared<bool>(false);
    speedNormalizeTween_ =
        Tweens::To([this] { return speedMod; }, [this](float v) { speedMod = v; }, 1.0f, normalizeWithin)
            .SetLink(this)
            .OnComplete([normalized] { *normalized = true; });
    const bool* normalizedFlag = normalized.get();
    co_await WaitUntil([normalizedFlag] { return *normalizedFlag; });
    if (onDone) onDone();
}

void Player::MovePlayerIncrementallyCustom(float increment) {
    PathDescription* segment = CurrentPath();
    // Once the player has left the road there is no segment to move along.
    if (!segment || !segment->path) return;
    pathTraveled_ += increment;
    curLengthAbs_ += increment;
    if (pathTraveled_ >= segment->Length()) {
        if (AdvanceSegment()) {
            segment = CurrentPath();
            pathTraveled_ = 0;
        } else {
            // Past the last segment: the player stays at its end point.
            pathTraveled_ = segment->Length();
            roadCompleted_ = true;
            progress_ = 1;
            onLevelCompleted.Invoke();
        }
        onUpdateRoadData.Invoke();
    }
    OnMoveUponPath.Invoke(increment);
    PlaceOnPath();
    if (segment && segment->path) {
        const VertexPath& path = *segment->path;
        const float length = path.Length();
        float ahead = pathTraveled_ + 0.5f;
        float base = pathTraveled_;
        if (ahead > length) {
            ahead = length;
            base = length - 0.5f;
        }
        const Vector3 forward = path.GetPointAtDistance(ahead) - path.GetPointAtDistance(base);
        if (Vec3::Magnitude(forward) > 0.02f)
            if (Transform* group = playerInternalGroup.Get())
                group->SetRotation(Quat::LookRotation(forward, RoadNormalAtDistance(path, base)));
    }
    if (!roadCompleted_) progress_ = totalLength_ > 0 ? curLengthAbs_ / totalLength_ : 0;
    OnUpdateBall.Invoke();
    onUpdateBall.Invoke();
}

void Player::SetDataInitForKart(PathDescription* path, int pID, float curProgress,
                                float curTravelledDistance) {
    const int index = road_ ? road_->IndexOf(path) : -1;
    curPathIndex_ = index >= 0 ? index : -1;
    pID_ = pID;
    curLengthAbs_ = curProgress;
    pathTraveled_ = curTravelledDistance;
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

void Player::OnCustomReborn() {
    ReactorActor::OnCustomReborn();
    StopAllRoutines();
    StartRoutine(StartGameLoop());
}

KL_REGISTER_TYPE(Player, "Player") {
    // The actor's and reactor's authored settings.
    b.Field("initialLife", &Player::initialLife)
        .Field("isPlayer", &Player::isPlayer)
        .Field("canRecieveDamage", &Player::canRecieveDamage)
        .Field("canGainHealth", &Player::canGainHealth)
        .Field("healthOverflow", &Player::healthOverflow)
        .Field("onStartDeath", &Player::onStartDeath)
        .Field("onDeath", &Player::onDeath)
        .Field("onReborn", &Player::onReborn)
        .Field("onDamage", &Player::onDamage)
        .Field("onGainHealth", &Player::onGainHealth)
        .Field("maxVolumeInteractionCount", &Player::maxVolumeInteractionCount)
        .Field("maxCollisionInteractionCount", &Player::maxCollisionInteractionCount)
        .Field("useVolume", &Player::useVolume)
        .Field("useCollider", &Player::useCollider)
        .Field("needVolumeExitEvent", &Player::needVolumeExitEvent)
        .Field("needHitStopEvent", &Player::needHitStopEvent)
        .Field("onEnter", &Player::onEnter)
        .Field("onHit", &Player::onHit)
        .Field("onExit", &Player::onExit)
        .Field("onStopHit", &Player::onStopHit);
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
