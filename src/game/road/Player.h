#pragma once
// The rider at the head of the kart train. After the first tap it moves along the road while the
// screen is held and stops when it is lifted; at the road's end it glides to a multiplier block and
// the next level is set going.

#include <functional>

#include "game/actors/ReactorActor.h"
#include "game/road/PathGenerator.h"
#include "game/road/RoadEndLinks.h"
#include "platform/tween/Tween.h"

namespace kl {

using OnDoAnytingPlayerFunc = OnDoAnything<>;

class Player final : public ReactorActor {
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

    static inline Ref<Player> instance;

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
    float PathTravelled() const { return pathTraveled_; }
    float CurrentLengthAbs() const { return curLengthAbs_; }
    float TotalLength() const { return totalLength_; }
    float Progress() const { return progress_; }
    bool HasLevelMulStarted() const { return hasLevelMulStarted_; }
    Vector3 NormalRoad() const { return normalRoad_; }
    Vector3 LastPathLastPoint() const { return lastPathLastPt_; }
    Transform* PlayerInternalGroup() const { return playerInternalGroup.Get(); }
    float BaseMoveSpeed() const { return baseMoveSpeed_; }
    float LevelEndSlowdownValue() const { return levelEndSlowdownValue_; }
    float PerFramePathIncrement() const;
    /// The segment list (the road's own list; empty without a road).
    std::vector<PathDescription>& Paths() const;

    // Operations.
    void OnEnterSpeedModifier(float modifier, float raiseWithin, float duration, float normalizeWithin,
                              std::function<void()> onDone);
    void MovePlayerIncrementallyCustom(float increment);
    void SetDataInitForKart(PathDescription* path, int pID, float curProgress, float curTravelledDistance);
    Vector3 GetPositionAtDistance(float travelDistance, const PathDescription* pDesc) const;
    Quaternion GetRotationAtDistance(const PathDescription* pDesc, float travelDistance,
                                     const Transform* targetTransform, bool willDebug = false) const;

    void Awake() override;
    void OnDestroy() override;

protected:
    void OnStart() override;
    Routine OnStartAsync() override;
    void OnCustomReborn() override;

private:
    Routine StartGameLoop();
    Routine RoadEnd();
    Routine MoveThroughMultipliers(LevelEndTargetData target);
    Routine SpeedModifier(float modifier, float raiseWithin, float duration, float normalizeWithin,
                          std::function<void()> onDone);
    LevelEndTargetData FallbackTarget();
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
    bool gameStarted_ = false;
    bool roadCompleted_ = false;
    bool hasLevelMulStarted_ = false;
    Vector3 normalRoad_{0, 1, 0};
    Vector3 lastPathLastPt_{0, 0, 0};
    Ref<RunSession> session_;
    Ref<GameObject> kartController_;
    Ref<GameObject> fallbackTarget_;
    Tween speedTween_, slowdownTween_, speedRaiseTween_, speedNormalizeTween_;
};

}  // namespace kl
