#pragma once
// The rider at the head of the kart train. After the first tap it moves along the road while the
// screen is held and stops when it is lifted; at the road's end it glides to a multiplier block and
// the next level is set going.

#include <functional>

#include "game/actors/ReactorActor.h"
#include "game/flow/FlowLinks.h"
#include "game/karts/KartLinks.h"
#include "game/road/PathGenerator.h"
#include "game/road/RoadEndLinks.h"
#include "game/session/SessionLinks.h"
#include "platform/tween/Tween.h"

namespace kl {

using OnDoAnytingPlayerFunc = OnDoAnything<>;

class Player final : public ReactorActor, public IKartPlayer, public IRunStarter, public ISessionPlayer {
public:
    // Authored.
    float moveSpeedMin = 35;
    float moveSpeedMax = 50;
    float raiseSpeedWithin = 0.8f;
    float speedMod = 1;
    float slowdownWithin = 0.4f;
    Ref<Transform> playerInternalGroup;
    AuthoredEvent<> onStartGame, onUpdateRoadData, onUpdateBall, onLevelCompleted;
    AuthoredEvent<float> OnMoveUponPath;

    // Code-side callbacks.
    OnDoAnytingPlayerFunc OnLevelMulStarted;
    OnDoAnything<> OnUpdateBall;

    /// The level's player (the most recently enabled one).
    static inline Published<Player> instance;

    Player() {
        isPlayer = true;
        canRecieveDamage = true;
    }

    /// The first tap has happened (false when no player exists).
    static bool GameStarted();
    static void SetGameStarted(bool started);

    // Queries.
    bool IsLevelCompleted() const { return roadCompleted_; }
    PathDescription* CurrentPath() const;
    int PathIndex() const { return pID_; }
    float CurrentLengthAbs() const { return curLengthAbs_; }
    float TotalLength() const { return totalLength_; }
    float Progress() const { return progress_; }
    bool HasLevelMulStarted() const { return hasLevelMulStarted_; }
    Vector3 NormalRoad() const { return normalRoad_; }
    Vector3 LastPathLastPoint() const { return lastPathLastPt_; }
    Transform* PlayerInternalGroup() const { return playerInternalGroup.Get(); }
    float BaseMoveSpeed() const { return baseMoveSpeed_; }
    float LevelEndSlowdownValue() const { return levelEndSlowdownValue_; }
    float PerFramePathIncrement() const override;
    /// The segment list (the road's own list; empty without a road).
    std::vector<PathDescription>& Paths() const;

    // Operations.
    void OnEnterSpeedModifier(float modifier, float raiseWithin, float duration, float normalizeWithin,
                              std::function<void()> onDone);
    void MovePlayerIncrementallyCustom(float increment) override;
    void SetDataInitForKart(PathDescription* path, int pID, float curProgress, float curTravelledDistance);
    Vector3 GetPositionAtDistance(float travelDistance, const PathDescription* pDesc) const;
    Quaternion GetRotationAtDistance(const PathDescription* pDesc, float travelDistance,
                                     const Transform* targetTransform, bool willDebug = false) const;

    // The train's view of the rider.
    Transform* KartPlayerTransform() const override { return GetTransform(); }
    Transform* VisualGroup() const override { return PlayerInternalGroup(); }
    bool KartGameStarted() const override { return GameStarted(); }
    int CurrentSegment() const override;
    bool HasLeftRoad() const override { return hasLevelMulStarted_; }
    bool IsDying() const override { return HasDeathBeenStarted() || IsDead(); }
    void SetDataInitForKart(int segment, int pID, float curProgress, float curTravelledDistance) override;
    void KillByTrain() override { Murder(); }
    void ReviveByTrain() override { CustomReborn(); }
    OnDoAnything<>& LevelMulStarted() override { return OnLevelMulStarted; }
    float PathTravelled() const override { return pathTraveled_; }

    // The level's tap starts the run.
    void StartRun() override { SetGameStarted(true); }

    // The level session's view of the run.
    float RunProgress() const override { return progress_; }
    bool RunGoing() const override { return GameStarted(); }
    AuthoredEvent<>& RunStarted() override { return onStartGame; }
    AuthoredEvent<>& DeathStarted() override { return onStartDeath; }
    AuthoredEvent<>& Moved() override { return onUpdateBall; }

    /// A glide target this far on along the road's last direction, for a road end without blocks.
    LevelEndTargetData FallbackTarget();

    void DeclareImplementations(Implementations& out) override {
        out.Add<Player, IKartPlayer, IRunStarter, ISessionPlayer>(this);
    }
    void Awake() override;
    void OnDestroy() override;

protected:
    void OnStart() override;
    Routine OnStartAsync() override;
    void OnCustomReborn() override;

private:
    Routine StartGameLoop();
    Routine RoadEnd();
    /// Starts the road-end sequence once, from the run or from a forced move past the road's end.
    void BeginRoadEnd();
    /// One step of `increment` along the road. At a segment's end the next segment starts at
    /// `startOnNextSegment`; past the last one the road-end sequence begins (false is returned).
    bool Step(float increment, float startOnNextSegment);
    /// Points the visual group along the road at the current distance.
    void OrientAlongRoad();
    void StopSpeedEffects();
    Routine MoveThroughMultipliers(LevelEndTargetData target);
    Routine SpeedModifier(float modifier, float raiseWithin, float duration, float normalizeWithin,
                          std::function<void()> onDone);
    void PlaceOnPath();
    /// Marks the current segment done and moves to the next; false when it was the last.
    bool AdvanceSegment();
    const VertexPath* LastSegmentPath() const;
    void StartSpeedTween();

    Ref<PathGenerator> road_;
    int curPathIndex_ = -1;  // the current segment, -1 for none
    int pID_ = 0;
    int lastPathIndex_ = -1;
    float pathTraveled_ = 0;
    float curLengthAbs_ = 0;
    float totalLength_ = 0;
    float progress_ = 0;
    float baseMoveSpeed_ = 0;
    float levelEndSlowdownValue_ = 1;
    bool roadCompleted_ = false;
    bool roadEndStarted_ = false;
    float authoredSpeedMod_ = 1;
    RoutineHandle gameLoop_;
    bool hasLevelMulStarted_ = false;
    Vector3 normalRoad_{0, 1, 0};
    Vector3 lastPathLastPt_{0, 0, 0};
    Ref<IRunSession> session_;
    Ref<GameObject> fallbackTarget_;
    Tween speedTween_, slowdownTween_, speedRaiseTween_, speedNormalizeTween_;
    // The speed boost run whose raise / normalize tween last completed (a boost waits for its own).
    uint32_t speedRun_ = 0, speedRaisedRun_ = 0, speedNormalizedRun_ = 0;
};

}  // namespace kl
