/*
 * Checks VertexPath, which turns the anchors of a BezierPath into evenly spaced vertices and
 * answers lookups by distance, by time and by nearest point. The early tests use shapes whose
 * answers are known beforehand, a straight line of length 10 and circular arcs, with tolerances
 * that leave room for the curve being an approximation. The later ones compare one route through
 * the class with another, such as the nearest-point search with a plain walk, or cursor lookups
 * with plain ones, and demand exact equality. Each test builds its own paths, so no state passes
 * between them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/path/VertexPath.h"

namespace kl {
namespace {

constexpr float kPi = Mathf::PI;

// The tolerance holds for each axis by itself, not for the distance between the points; a
// tolerance of 0 demands equal values. A failure is reported at the lines in here, not at the
// caller's.
void ExpectNear(const Vector3& a, const Vector3& b, float tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// The anchors are unevenly spread, 4 and then 6 apart, so a lookup that treated each anchor
// stretch as an equal share of the path would miss the expected points.
VertexPath Straight() {
    const std::vector<Vector3> pts = {{0, 0, 0}, {0, 0, 4}, {0, 0, 10}};
    return VertexPath(BezierPath(pts), {.spacing = 0.5f});
}

// Points run from the +x axis towards +z in the y = 0 plane. The end angle is left out unless
// includeEnd is set, so a closed path does not get its first anchor twice. With it, n steps give n
// + 1 points: Circle(8, r, 0, 90, true) returns nine, 11.25 degrees apart.
std::vector<Vector3> Circle(int n, float r, float fromDeg = 0, float toDeg = 360, bool includeEnd = false) {
    std::vector<Vector3> pts;
    const int count = includeEnd ? n + 1 : n;
    for (int i = 0; i < count; ++i) {
        const float a = (fromDeg + (toDeg - fromDeg) * i / n) * Mathf::Deg2Rad;
        pts.push_back({r * std::cos(a), 0, r * std::sin(a)});
    }
    return pts;
}

TEST(VertexPath, StraightLineMeasuresAndSpacesExactly) {
    const VertexPath p = Straight();
    EXPECT_NEAR(p.Length(), 10.0f, 1e-4f);
    // Length 10 at spacing 0.5 makes 20 edges, plus one vertex to close the last of them.
    EXPECT_EQ(p.NumPoints(), 21);
    for (int i = 0; i < p.NumPoints(); ++i) {
        EXPECT_NEAR(p.CumulativeLength(i), 0.5f * i, 1e-3f);
        EXPECT_NEAR(p.GetPoint(i).x, 0.0f, 1e-5f);
    }
    ExpectNear(p.GetPointAtDistance(2.5f), {0, 0, 2.5f}, 1e-3f);
    // Time is a share of the whole length: 0.75 of 10 is 7.5.
    ExpectNear(p.GetPointAtTime(0.75f), {0, 0, 7.5f}, 1e-3f);
    ExpectNear(p.GetDirectionAtDistance(3), Vec3::forward, 1e-4f);
    ExpectNear(p.GetNormalAtDistance(3), Vec3::up, 1e-4f);
}

TEST(VertexPath, EndOfPathRules) {
    const VertexPath p = Straight();
    struct Case {
        float distance;
        EndOfPathInstruction end;
        float z;
    };
    // On a path of length 10, Loop wraps in both directions (23 gives 3, -1 gives 9), yet exactly
    // 10 stays at the end instead of wrapping to 0. Stop clamps, and Reverse walks back from the
    // end, so 12 gives 8.
    const Case cases[] = {
        {12, EndOfPathInstruction::Loop, 2},    {-1, EndOfPathInstruction::Loop, 9},
        {10, EndOfPathInstruction::Loop, 10},   {23, EndOfPathInstruction::Loop, 3},
        {12, EndOfPathInstruction::Stop, 10},   {-1, EndOfPathInstruction::Stop, 0},
        {12, EndOfPathInstruction::Reverse, 8}, {0, EndOfPathInstruction::Stop, 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(p.GetPointAtDistance(c.distance, c.end).z, c.z, 1e-3f)
            << c.distance << " rule " << static_cast<int>(c.end);
}

TEST(VertexPath, ClosedCircleMatchesItsCircumference) {
    const float r = 5;
    const VertexPath p(BezierPath(Circle(16, r), true), {.spacing = 0.05f});
    EXPECT_TRUE(p.IsClosedLoop());
    EXPECT_NEAR(p.Length(), 2 * kPi * r, 2 * kPi * r * 0.005f);
    // Times 0 and 1 are the two sides of the seam, where the direction and normal must hold as
    // well as elsewhere.
    for (float t : {0.0f, 0.13f, 0.5f, 0.77f, 1.0f}) {
        const Vector3 q = p.GetPointAtTime(t);
        EXPECT_NEAR(Vec3::Magnitude(q), r, r * 0.005f) << t;
        // On a circle the direction is square to the radius and the frame's up stays world up.
        EXPECT_NEAR(Vec3::Dot(Vec3::Normalize(q), p.GetDirection(t)), 0.0f, 0.02f) << t;
        EXPECT_NEAR(Vec3::Dot(p.GetNormal(t), Vec3::up), 1.0f, 1e-3f) << t;
    }
    // Looping round a closed path is seamless.
    ExpectNear(p.GetPointAtDistance(p.Length() + 1), p.GetPointAtDistance(1), 1e-3f);
}

TEST(VertexPath, OpenQuarterArcIsCloseToTheArc) {
    const float r = 10;
    const VertexPath p(BezierPath(Circle(8, r, 0, 90, true), false, PathSpace::xz), {.spacing = 0.05f});
    EXPECT_NEAR(p.Length(), kPi * r / 2, kPi * r / 2 * 0.01f);
    ExpectNear(p.GetPointAtTime(0), {r, 0, 0}, 1e-4f);
    ExpectNear(p.GetPointAtTime(1), {0, 0, r}, 1e-4f);
    const Vector3 mid = p.GetPointAtTime(0.5f);
    EXPECT_NEAR(std::atan2(mid.z, mid.x) * Mathf::Rad2Deg, 45.0f, 0.5f);
}

TEST(VertexPath, ClosestDistanceAndTime) {
    const VertexPath line = Straight();
    // 6.2 lies between the vertices at 6.0 and 6.5, so the answer has to be projected onto the
    // edge, not snapped to a vertex. The next two probes lie beyond the ends and clamp to them.
    EXPECT_NEAR(line.GetClosestDistanceAlongPath({3, 7, 6.2f}), 6.2f, 1e-3f);
    EXPECT_NEAR(line.GetClosestDistanceAlongPath({0, 0, -5}), 0.0f, 1e-5f);
    EXPECT_NEAR(line.GetClosestTimeOnPath({1, 0, 50}), 1.0f, 1e-5f);
    ExpectNear(line.GetClosestPointOnPath({2, 0, 5}), {0, 0, 5}, 1e-3f);

    const float r = 5;
    const VertexPath circle(BezierPath(Circle(16, r), true), {.spacing = 0.05f});
    // Scaling about the circle's centre keeps the nearest point the same. Times 0 and 1 are
    // avoided because they share one point on a closed path, so either would be a fair answer.
    for (float t : {0.1f, 0.4f, 0.9f}) {
        const Vector3 outside = circle.GetPointAtTime(t) * 1.5f;
        EXPECT_NEAR(circle.GetClosestTimeOnPath(outside), t, 0.002f) << t;
    }
}

TEST(VertexPath, SpacesFlattenTheirAnchors) {
    const std::vector<Vector3> pts = {{0, 3, 0}, {5, -2, 5}, {10, 1, 0}};
    const VertexPath xz(BezierPath(pts, false, PathSpace::xz));
    const VertexPath xy(BezierPath(pts, false, PathSpace::xy));
    for (int i = 0; i < xz.NumPoints(); ++i) EXPECT_EQ(xz.GetPoint(i).y, 0.0f);
    for (int i = 0; i < xy.NumPoints(); ++i) EXPECT_EQ(xy.GetPoint(i).z, 0.0f);
    ExpectNear(xz.GetNormal(0.3f), Vec3::up, 1e-5f);
    ExpectNear(xy.GetNormal(0.3f), Vec3::back, 1e-5f);
}

TEST(VertexPath, DegenerateInputsGiveSafeAnswers) {
    const VertexPath empty;
    EXPECT_EQ(empty.Length(), 0.0f);
    ExpectNear(empty.GetPointAtDistance(3), Vec3::zero, 0);
    EXPECT_EQ(empty.GetClosestDistanceAlongPath({1, 2, 3}), 0.0f);

    const std::vector<Vector3> one = {{1, 2, 3}};
    // The braces matter: with parentheses this line would declare a function taking a BezierPath
    // named one.
    const VertexPath single{BezierPath(one)};
    EXPECT_EQ(single.NumPoints(), 1);
    ExpectNear(single.GetPointAtTime(0.5f), {1, 2, 3}, 0);

    // Repeated anchors make zero-length stretches: no NaN anywhere.
    const std::vector<Vector3> twice = {{0, 0, 0}, {0, 0, 0}, {0, 0, 5}, {0, 0, 5}};
    const VertexPath p{BezierPath(twice)};
    EXPECT_NEAR(p.Length(), 5.0f, 1e-3f);
    for (float t : {0.0f, 0.5f, 1.0f}) {
        const Vector3 d = p.GetDirection(t);
        EXPECT_FALSE(std::isnan(d.x) || std::isnan(d.y) || std::isnan(d.z));
        EXPECT_NEAR(Vec3::Magnitude(d), 1.0f, 1e-4f);
    }
}

// Build replaces the curve, as the new length of 3 shows, but must leave roadNormals and
// pointsForRoadNormals alone, since they are set from outside.
TEST(VertexPath, RebuildKeepsTheBakedRoadNormals) {
    VertexPath p = Straight();
    p.roadNormals = {Vec3::up, Vec3::right};
    p.pointsForRoadNormals = {Vec3::zero, Vec3::one};
    const std::vector<Vector3> pts = {{0, 0, 0}, {3, 0, 0}};
    p.Build(BezierPath(pts));
    EXPECT_NEAR(p.Length(), 3.0f, 1e-4f);
    EXPECT_EQ(p.roadNormals.size(), 2u);
    EXPECT_EQ(p.pointsForRoadNormals[1], Vec3::one);
}

// The closest-point search passes over far boxes of edges; it must answer exactly what a walk over
// every edge answers (ties to the first edge included), near the curve, far off, on a vertex, and
// along a path that doubles back on itself.
TEST(VertexPath, ClosestPointEqualsAWalkOverEveryEdge) {
    const std::vector<Vector3> hairpin = {{0, 0, 0}, {0, 0, 20}, {2, 1, 20},
                                          {2, 1, 0}, {4, 3, 0},  {4, 3, 30}};
    const VertexPath path{BezierPath(hairpin), {.spacing = 0.1f}};
    // With too few edges there would be hardly any boxes to pass over, and the comparison below
    // would prove little.
    ASSERT_GT(path.NumPoints(), int(4 * VertexPath::kEdgesPerBox));
    // The reference answer: project the probe onto each edge, clamp to its ends, and keep the
    // nearest. A zero-length edge uses its first vertex, which avoids dividing by zero. The
    // winning fraction is then turned into a distance between the two cumulative lengths, so 0.25
    // along an edge from 2.0 to 2.1 gives 2.025.
    auto walk = [&path](const Vector3& p) {
        int bestI = 0;
        float bestF = 0, bestSq = Mathf::Infinity;
        for (int i = 0; i + 1 < path.NumPoints(); ++i) {
            const Vector3 a = path.GetPoint(i), ab = path.GetPoint(i + 1) - a;
            const float len2 = Vec3::Dot(ab, ab);
            const float f = len2 > 0 ? Mathf::Clamp01(Vec3::Dot(p - a, ab) / len2) : 0.0f;
            const float d2 = Vec3::SqrMagnitude(a + ab * f - p);
            // The strict comparison keeps the first edge on a tie; with <= the last would win and
            // the results could differ where the path runs close to itself.
            if (d2 < bestSq) bestSq = d2, bestI = i, bestF = f;
        }
        const float a = path.CumulativeLength(bestI), b = path.CumulativeLength(bestI + 1);
        return a + (b - a) * bestF;
    };
    std::vector<Vector3> probes = {path.GetPoint(0),
                                   path.GetPoint(path.NumPoints() - 1),
                                   path.GetPoint(int(VertexPath::kEdgesPerBox)),  // a box's first vertex
                                   {1, 0.5f, 10},   // between two legs: a near tie
                                   {1000, -50, 7},  // far away
                                   {2, 1, 20.5f}};
    // A fixed seed and unsigned wrap-around give the same probes on each run, so a failure can be
    // repeated.
    uint32_t seed = 12345;
    auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) / 4294967296.0f; };
    // The probes fill x from -2 to 6, y from -1 to 5 and z from -3 to 33, a margin around the
    // anchors. Braces evaluate left to right, which fixes which draw becomes which axis.
    for (int i = 0; i < 200; ++i) probes.push_back({next() * 8 - 2, next() * 6 - 1, next() * 36 - 3});
    for (const Vector3& p : probes)
        EXPECT_EQ(path.GetClosestDistanceAlongPath(p), walk(p)) << p.x << " " << p.y << " " << p.z;
}

TEST(VertexPath, PoseAtDistanceIsBothLookupsInOne) {
    const std::vector<Vector3> arc = Circle(6, 5, 0, 200, true);
    const VertexPath path{BezierPath(arc)};
    const std::vector<Vector3> one = {{1, 2, 3}};
    const VertexPath single{BezierPath(one)}, empty;
    for (const VertexPath* p : {&path, &single, &empty})
        for (EndOfPathInstruction end :
             {EndOfPathInstruction::Loop, EndOfPathInstruction::Reverse, EndOfPathInstruction::Stop})
            for (float d : {-3.0f, 0.0f, 0.05f, 7.3f, path.Length(), path.Length() + 2.5f}) {
                // The distances come from the arc's length even for the single-point and empty
                // paths, so those are asked far beyond their ends. Exact equality also rules out
                // NaN in any of these answers.
                const VertexPath::Pose pose = p->GetPoseAtDistance(d, end);
                EXPECT_EQ(pose.point, p->GetPointAtDistance(d, end));
                EXPECT_EQ(pose.direction, p->GetDirectionAtDistance(d, end));
            }
}

// A cursor only says where to start looking: every answer is the plain lookup's, bit for bit,
// whether the next distance is a step ahead, a step back, a jump, past either end or not a
// number, and whether the cursor last served this path or a longer one.
TEST(VertexPath, CursorLookupsAnswerAsPlainOnes) {
    const std::vector<Vector3> hairpin = {{0, 0, 0}, {0, 0, 20}, {2, 1, 20}, {2, 1, 0}};
    const VertexPath path{BezierPath(hairpin), {.spacing = 0.1f}};
    const VertexPath shortPath{BezierPath(std::vector<Vector3>{{0, 0, 0}, {0, 0, 1}}), {.spacing = 0.25f}};
    const float length = path.Length();
    std::vector<float> walk;
    // Steps of 0.05 are half the vertex spacing, so neighbouring distances often share an edge;
    // the backward steps of 0.13 are longer than one.
    for (float d = 0; d < 3; d += 0.05f) walk.push_back(d);  // the steps a runner takes
    for (float d = 3; d > 2; d -= 0.13f) walk.push_back(d);  // and back
    for (float d : {length * 0.5f, 0.0f, length, length + 0.01f, length * 2 + 0.3f, -0.2f, -length * 3,
                    length - 0.1f, length - 0.05f, NAN, 7.0f, 7.0f, 7.1f})
        walk.push_back(d);
    for (EndOfPathInstruction end :
         {EndOfPathInstruction::Loop, EndOfPathInstruction::Reverse, EndOfPathInstruction::Stop}) {
        // One cursor goes through the whole list, so each lookup starts from where the previous
        // one left it, and the order of the distances is part of the test.
        VertexPath::Cursor cursor;
        for (float d : walk) {
            const Vector3 plain = path.GetPointAtDistance(d, end),
                          kept = path.GetPointAtDistance(d, cursor, end);
            // NaN never equals itself, so only its presence is compared. The 7.0 that follows in
            // the list shows that the cursor still works afterwards.
            if (std::isnan(d)) {
                EXPECT_EQ(std::isnan(plain.x), std::isnan(kept.x));
                continue;
            }
            EXPECT_EQ(kept, plain) << "distance " << d << " end " << int(end);
            EXPECT_GE(cursor.index, 0);
            EXPECT_LT(cursor.index, path.NumPoints());
        }
        // A cursor left far down a long path, then used on a short one.
        EXPECT_EQ(shortPath.GetPointAtDistance(0.6f, cursor, end), shortPath.GetPointAtDistance(0.6f, end));
    }
}

}  // namespace
}  // namespace kl
