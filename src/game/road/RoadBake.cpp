/*
 * Turns a JSON road description into a prefab with precomputed road normals. ParseRoadSpec checks
 * the description and stops at the first error, naming its place in the input. BuildRoadPrefab
 * then passes each segment to BakeRoadCurve and writes the curves, their scene objects and an
 * optional player into one root object. The later two steps do not check again: they rely on at
 * least one segment, at least two points in each, and one bank value for each point.
 */
#include "game/road/RoadBake.h"

#include <algorithm>
#include <cmath>

#include "platform/path/VertexPath.h"

namespace kl {

namespace {

// Leaves out untouched on failure. Values beyond 1e6 in either direction are refused, while 1e6
// itself passes.
bool ReadNumber(const Json& j, float& out) {
    if (!j.is_number()) return false;
    const double v = j.get<double>();
    if (!std::isfinite(v) || std::fabs(v) > 1e6) return false;
    out = static_cast<float>(v);
    return true;
}

// Fixed decimals keep the baked files short and their diffs calm.
Json Number(float v) {
    // Rounds in double, so 0.123456 is written as 0.1235 and a float 0.1 does not bring its long
    // tail of digits along.
    const double r = std::round(static_cast<double>(v) * 10000.0) / 10000.0;
    // Negative zero also equals 0, so a value like -0.00001 is written as 0.0 and not as -0.0.
    return r == 0 ? Json(0.0) : Json(r);
}
Json Vec(const Vector3& v) {
    return Json::array({Number(v.x), Number(v.y), Number(v.z)});
}
Json VecList(const std::vector<Vector3>& list) {
    Json out = Json::array();
    for (const auto& v : list) out.push_back(Vec(v));
    return out;
}

// The road's up before banking: square to the direction, with no roll about it.
Vector3 UnrolledUp(const Vector3& forward) {
    // For a forward of (0, 0, 1) the side is (1, 0, 0) and the resulting up is (0, 1, 0).
    Vector3 side = Vec3::Cross(Vec3::up, forward);
    // On a vertical stretch the cross product vanishes and cannot be normalized, so world right
    // stands in as the side.
    if (Vec3::SqrMagnitude(side) < 1e-8f) side = Vec3::right;
    return Vec3::Normalize(Vec3::Cross(forward, Vec3::Normalize(side)));
}

}  // namespace

// Returns nothing on the first problem and sets error; on success error is left as it was.
std::optional<RoadSpec> ParseRoadSpec(const Json& json, std::string& error) {
    RoadSpec spec;
    if (!json.is_object()) {
        error = "/: expected an object";
        return std::nullopt;
    }
    // The branches for width and normalSpacing are empty because ReadNumber has already stored the
    // value in their conditions. A value that fails its check falls through to the last branch, so
    // it gets the same error as an unknown key.
    for (const auto& [key, value] : json.items()) {
        if (key == "name" && value.is_string()) {
            spec.name = value.get<std::string>();
        } else if (key == "width" && ReadNumber(value, spec.width) && spec.width > 0) {
        } else if (key == "normalSpacing" && ReadNumber(value, spec.normalSpacing) &&
                   spec.normalSpacing > 0.05f) {
        } else if (key == "player" && value.is_boolean()) {
            spec.withPlayer = value.get<bool>();
        } else if (key == "playerChildren" && value.is_array()) {
            // Entries are kept as given, without a check, and are added below the player by
            // BuildRoadPrefab.
            spec.playerChildren = value;
        } else if (key == "segments" && value.is_array()) {
        } else {
            error = "/" + key +
                    ": not a known setting or a bad value (name: text, width: > 0, normalSpacing: > 0.05, "
                    "player: true/false, playerChildren: list, segments: list)";
            return std::nullopt;
        }
    }
    // If the key is present, the loop above has already made sure that it holds an array.
    if (!json.contains("segments") || json["segments"].empty()) {
        error = "/segments: at least one segment is needed";
        return std::nullopt;
    }
    const Json& segments = json["segments"];
    for (size_t i = 0; i < segments.size(); ++i) {
        const std::string where = "/segments/" + std::to_string(i);
        const Json& s = segments[i];
        if (!s.is_object() || !s.contains("points") || !s["points"].is_array()) {
            error = where + ": expected {\"points\": [[x, y, z, bank], ...]}";
            return std::nullopt;
        }
        RoadSegmentSpec segment;
        // Later segments begin with the previous one's last point and bank, so the road has no
        // gap. Points A, B followed by a segment with only C make the second segment B, C.
        if (!spec.segments.empty()) {
            segment.points.push_back(spec.segments.back().points.back());
            segment.bank.push_back(spec.segments.back().bank.back());
        }
        const Json& points = s["points"];
        for (size_t k = 0; k < points.size(); ++k) {
            const Json& p = points[k];
            Vector3 v;
            float bank = 0;
            // The size is tested before the entries are read. Without a fourth number the bank
            // stays 0; with one, 79.9 and -79.9 pass but 80 does not.
            const bool ok = p.is_array() && (p.size() == 3 || p.size() == 4) && ReadNumber(p[0], v.x) &&
                            ReadNumber(p[1], v.y) && ReadNumber(p[2], v.z) &&
                            (p.size() == 3 || (ReadNumber(p[3], bank) && std::fabs(bank) < 80));
            if (!ok) {
                error = where + "/points/" + std::to_string(k) +
                        ": expected [x, y, z] or [x, y, z, bank] (bank under 80)";
                return std::nullopt;
            }
            segment.points.push_back(v);
            segment.bank.push_back(bank);
        }
        // Every stored segment therefore has points, which the back() calls for the next one
        // depend on.
        if (segment.points.size() < 2) {
            error = where + ": a segment needs two points (after the first, the shared start counts)";
            return std::nullopt;
        }
        // Only neighbours are compared, including the shared start with the first point given
        // here.
        for (size_t k = 1; k < segment.points.size(); ++k) {
            if (Vec3::Distance(segment.points[k], segment.points[k - 1]) < 0.1f) {
                error = where + "/points: two points closer than 0.1";
                return std::nullopt;
            }
        }
        spec.segments.push_back(std::move(segment));
    }
    return spec;
}

// Needs a spacing above zero. A curve without length keeps its anchors but gets no normals.
void BakeRoadCurve(const RoadSegmentSpec& segment, float spacing, AuthoredCurve& out) {
    out = {};
    out.anchors = segment.points;
    const VertexPath path{BezierPath(segment.points)};
    const float length = path.Length();
    if (length <= 0) return;
    // Banking is given at the points; between them it follows the distance along the road.
    std::vector<float> at;
    for (const auto& p : segment.points) at.push_back(path.GetClosestDistanceAlongPath(p));
    // The ends are set outright, since the closest-point search may be slightly off, or pick the
    // wrong end where a road meets its own start.
    at.front() = 0;
    at.back() = length;
    // With points at 0, 10 and 30 and banks of 0, 20 and 0, distance 15 lies a quarter into the
    // second span and gives 15. The last span also takes distances beyond its end.
    const auto bankAt = [&](float d) {
        for (size_t i = 1; i < at.size(); ++i) {
            if (d <= at[i] || i + 1 == at.size()) {
                // Two points found at the same distance leave no span to divide by; the later bank
                // is used.
                const float span = at[i] - at[i - 1];
                const float t = span > 0 ? std::clamp((d - at[i - 1]) / span, 0.0f, 1.0f) : 1.0f;
                return Mathf::Lerp(segment.bank[i - 1], segment.bank[i], t);
            }
        }
        return segment.bank.back();
    };
    // The spacing is adjusted to fit the length: 10.4 units at spacing 1 give 10 entries, 1.04
    // apart. A short segment still gets one entry.
    const int n = std::max(1, static_cast<int>(std::lround(length / spacing)));
    for (int k = 1; k <= n; ++k) {
        // Entry k serves the distances from k × L / N on.
        const float d = length * static_cast<float>(k) / static_cast<float>(n);
        // The last entry lies exactly at the segment's end, where a mode that wraps around would
        // give the start's direction.
        const Vector3 forward = path.GetDirectionAtDistance(d, EndOfPathInstruction::Stop);
        // A positive bank tips the up toward the side used in UnrolledUp: for forward (0, 0, 1)
        // and a bank of 30, (0, 1, 0) becomes about (0.5, 0.87, 0).
        const Vector3 up = Quat::AngleAxis(-bankAt(d), forward) * UnrolledUp(forward);
        out.roadNormals.push_back(Vec3::Normalize(up));
        out.pointsForRoadNormals.push_back(path.GetPointAtDistance(d, EndOfPathInstruction::Stop));
    }
}

// Parts refer to each other by "#" plus an id, so the ids built here and the references to them
// must change together.
Json BuildRoadPrefab(const RoadSpec& spec) {
    Json allPaths = Json::array();
    Json children = Json::array();
    for (size_t i = 0; i < spec.segments.size(); ++i) {
        AuthoredCurve curve;
        BakeRoadCurve(spec.segments[i], spec.normalSpacing, curve);
        const std::string id = "seg" + std::to_string(i);
        Json holderChildren = Json::array();
        for (size_t k = 0; k < curve.anchors.size(); ++k)
            holderChildren.push_back(
                {{"name", "P" + std::to_string(k)}, {"transform", {{"position", Vec(curve.anchors[k])}}}});
        // pathModel and roadPath point to the same object, the one that carries the RoadPath
        // component.
        allPaths.push_back({{"pathModel", "#" + id + "_model"},
                            {"roadPath", "#" + id + "_model"},
                            {"pathTransform", "#" + id},
                            {"holder", "#" + id + "_holder"},
                            {"space", "xyz"},
                            {"path",
                             {{"anchors", VecList(curve.anchors)},
                              {"roadNormals", VecList(curve.roadNormals)},
                              {"pointsForRoadNormals", VecList(curve.pointsForRoadNormals)}}}});
        children.push_back(
            {{"id", id},
             {"name", "Segment " + std::to_string(i)},
             {"children",
              Json::array(
                  {{{"id", id + "_holder"}, {"name", "Holder"}, {"children", holderChildren}},
                   {{"id", id + "_model"},
                    {"name", "Model"},
                    {"components", Json::array({{{"type", "RoadPath"}},
                                                {{"type", "RoadRibbon"},
                                                 {"fields", {{"width", Number(spec.width)}}}}})}}})}});
    }
    if (spec.withPlayer) {
        // The player is placed at the road's first point, the start of the first segment.
        const Vector3 start = spec.segments.front().points.front();
        children.push_back(
            {{"id", "player"},
             {"name", "Player"},
             {"tag", "g_player"},
             {"transform", {{"position", Vec(start)}}},
             {"components", Json::array({{{"type", "Player"},
                                          {"fields",
                                           {{"isPlayer", true},
                                            {"canRecieveDamage", true},
                                            {"playerInternalGroup", "#player_group"}}}}})},
             {"children", [&] {
                  // This id is the target of playerInternalGroup above, so the group is present
                  // even when the description lists no children.
                  Json playerChildren = Json::array({{{"id", "player_group"}, {"name", "Internal"}}});
                  for (const Json& child : spec.playerChildren) playerChildren.push_back(child);
                  return playerChildren;
              }()}});
    }
    Json root = {
        {"id", "road"},
        {"name", spec.name},
        {"components", Json::array({{{"type", "PathGenerator"}, {"fields", {{"allPaths", allPaths}}}}})},
        {"children", children}};
    // Json::array is spelled out because a plain braced list could be read as an object or as a
    // nested value.
    return {{"format", 1}, {"objects", Json::array({root})}};
}

}  // namespace kl
