/*
 * Answers the kart train's questions about the road and the player, and passes its commands on to
 * the player. Nothing is cached: the road is looked up through Road and the player through Rider
 * on each call. Segments are known by their index in the path list, with -1 for none. When a
 * lookup fails, queries such as lengths and points give a neutral value and commands do nothing.
 */
#include "game/karts/RoadKartLinks.h"

#include "game/road/PathGenerator.h"
#include "game/road/Player.h"
#include "game/road/RoadPath.h"
#include "platform/assets/TypeRegistry.h"

namespace kl {

KL_REGISTER_TYPE(RoadKartLink, "RoadKartLink") {}
KL_REGISTER_TYPE(PlayerKartLink, "PlayerKartLink") {}

PathGenerator* RoadKartLink::Road() const {
    // A generator on this object takes precedence over the shared instance.
    if (auto* own = GetComponent<PathGenerator>()) return own;
    return PathGenerator::Instance();
}

// Turns an index into a segment, or null when there is no road or the index is out of range. With
// 3 segments, 0 to 2 are found while -1 and 3 give null, so the -1 of CurrentSegment can be passed
// straight in. The pointer leads into allPaths, so don't keep it across a change to that list.
const PathDescription* RoadKartLink::Segment(int segment) const {
    PathGenerator* road = Road();
    if (!road || segment < 0 || segment >= static_cast<int>(road->allPaths.size())) return nullptr;
    return &road->allPaths[size_t(segment)];
}

int RoadKartLink::SegmentCount() const {
    PathGenerator* road = Road();
    return road ? static_cast<int>(road->allPaths.size()) : 0;
}

// A length of 0 may also mean that the segment does not exist.
float RoadKartLink::SegmentLength(int segment) const {
    const PathDescription* s = Segment(segment);
    return s ? s->Length() : 0.0f;
}

Vector3 RoadKartLink::PointAt(int segment, float distance) const {
    const PathDescription* s = Segment(segment);
    // Never wrap round to the segment's start: a distance past the end is the end.
    return s && s->Path() ? s->Path()->GetPointAtDistance(distance, EndOfPathInstruction::Stop) : Vec3::zero;
}

Quaternion RoadKartLink::RotationAt(int segment, float distance, const Quaternion& fallback) const {
    return RoadRotationAtDistance(Segment(segment), distance, fallback);
}

Vector3 RoadKartLink::NormalAt(int segment, float distance) const {
    const PathDescription* s = Segment(segment);
    // World up stands in for the normal when there is no path, so the result is still a usable
    // direction.
    return s && s->Path() ? RoadNormalAtDistance(*s->Path(), distance) : Vec3::up;
}

float RoadKartLink::ClosestDistance(int segment, const Vector3& point) const {
    const PathDescription* s = Segment(segment);
    return s && s->Path() ? s->Path()->GetClosestDistanceAlongPath(point) : 0.0f;
}

int RoadKartLink::SegmentOfPiece(const GameObject* piece) const {
    PathGenerator* road = Road();
    // The piece may be a child at any depth: the search climbs to its RoadPath, and the segment
    // that owns the same RoadPath is the answer.
    const RoadPath* rp = piece ? piece->GetComponentInParent<RoadPath>(true) : nullptr;
    if (!road || !rp) return -1;
    for (size_t i = 0; i < road->allPaths.size(); ++i)
        if (road->allPaths[i].GetRoadPath() == rp) return static_cast<int>(i);
    return -1;
}

float RoadKartLink::NormalIncrement(int segment) const {
    const PathDescription* s = Segment(segment);
    const RoadPath* rp = s ? s->GetRoadPath() : nullptr;
    // The fallback is above zero, so a missing segment does not yield a zero step.
    return rp ? rp->NormalIncrement() : 0.001f;
}

Vector3 RoadKartLink::LastVertex() const {
    // On an empty road this asks for segment -1, gets null and ends in the zero vector.
    const PathDescription* s = Segment(SegmentCount() - 1);
    const VertexPath* path = s ? s->Path() : nullptr;
    return path && path->NumPoints() > 0 ? path->GetPoint(path->NumPoints() - 1) : Vec3::zero;
}

float RoadKartLink::LastPointElevation() const {
    PathGenerator* road = Road();
    return road ? road->LastPointElevation() : 0.0f;
}

Player* PlayerKartLink::Rider() const {
    return GetComponent<Player>();
}

Transform* PlayerKartLink::VisualGroup() const {
    Player* p = Rider();
    return p ? p->PlayerInternalGroup() : nullptr;
}

bool PlayerKartLink::KartGameStarted() const {
    // This is static state of Player, so it answers even when this object has no Player.
    return Player::GameStarted();
}

int PlayerKartLink::CurrentSegment() const {
    Player* p = Rider();
    if (!p || !p->CurrentPath()) return -1;
    const auto& paths = p->Paths();
    const PathDescription* current = p->CurrentPath();
    // Segments are matched by address, not by content, so the current path must point into this
    // very list to be found.
    for (size_t i = 0; i < paths.size(); ++i)
        if (&paths[i] == current) return static_cast<int>(i);
    return -1;
}

float PlayerKartLink::PathTravelled() const {
    Player* p = Rider();
    return p ? p->PathTravelled() : 0.0f;
}

bool PlayerKartLink::HasLeftRoad() const {
    Player* p = Rider();
    // The start of the level multiplier is what counts as having left the road.
    return p && p->HasLevelMulStarted();
}

float PlayerKartLink::PerFramePathIncrement() const {
    Player* p = Rider();
    return p ? p->PerFramePathIncrement() : 0.0f;
}

bool PlayerKartLink::IsDying() const {
    Player* p = Rider();
    // True from the start of the death onwards, not just once the player is dead.
    return p && (p->HasDeathBeenStarted() || p->IsDead());
}

void PlayerKartLink::MovePlayerIncrementallyCustom(float increment) {
    if (Player* p = Rider()) p->MovePlayerIncrementallyCustom(increment);
}

void PlayerKartLink::SetDataInitForKart(int segment, int pID, float curProgress, float curTravelledDistance) {
    Player* p = Rider();
    if (!p) return;
    // An index outside the list becomes a null path, and the player still receives the other three
    // values with it.
    auto& paths = p->Paths();
    PathDescription* path =
        segment >= 0 && segment < static_cast<int>(paths.size()) ? &paths[size_t(segment)] : nullptr;
    p->SetDataInitForKart(path, pID, curProgress, curTravelledDistance);
}

void PlayerKartLink::KillByTrain() {
    if (Player* p = Rider()) p->Murder();
}

void PlayerKartLink::ReviveByTrain() {
    if (Player* p = Rider()) p->CustomReborn();
}

OnDoAnything<>& PlayerKartLink::LevelMulStarted() {
    Player* p = Rider();
    // The return type is a reference, so something must exist to refer to: without a player,
    // listeners go to none_, which this class does not raise.
    return p ? p->OnLevelMulStarted : none_;
}

}  // namespace kl
