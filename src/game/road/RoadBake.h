#pragma once
// Road authoring: a compact road description (control points with banking, a width) made into a
// road prefab with the road normals baked. Used by the roadgen tool.

#include <optional>
#include <string>
#include <vector>

#include "game/road/PathDescription.h"

namespace kl {

struct RoadSegmentSpec {
    std::vector<Vector3> points;
    std::vector<float> bank;  // degrees of roll at each point, to the right positive
};

struct RoadSpec {
    std::string name = "Road";
    float width = 6;
    /// Road length per baked normal.
    float normalSpacing = 1;
    std::vector<RoadSegmentSpec> segments;
    bool withPlayer = true;
    /// Objects placed under the player as they stand (e.g. the kart train's prefab instance).
    Json playerChildren = Json::array();
};

/// Reads a description:
///   { "name": "...", "width": 6, "normalSpacing": 1, "player": true, "playerChildren": [ {...} ],
///     "segments": [ { "points": [[x, y, z, bankDegrees], ...] }, ... ] }
/// A segment after the first starts where the one before ended: its list leaves that point out.
/// Returns nullopt with the reason (and where) when the description is not usable.
std::optional<RoadSpec> ParseRoadSpec(const Json& json, std::string& error);

/// Fills the curve's anchors and its baked normals: N = length / spacing (at least 1) normals,
/// entry k (from 1) sampled at k × L / N, tilted about the road's direction by the banking there.
void BakeRoadCurve(const RoadSegmentSpec& segment, float spacing, AuthoredCurve& out);

/// The road prefab document: a PathGenerator with one piece per segment and, if asked, the player.
Json BuildRoadPrefab(const RoadSpec& spec);

}  // namespace kl
