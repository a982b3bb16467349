/*
 * Builds the primitive and ribbon meshes and keeps a mesh's bounds, version and normals up to
 * date. Round shapes are described as a profile, which Lathe turns about Y, with Disk closing flat
 * ends; boxes, planes and quads come from AddQuad. The helpers append to the mesh they are given,
 * so one shape can be made of several parts. Bounds and version follow only when MarkChanged is
 * called after the last edit.
 */
#include "platform/render/Mesh.h"

#include <array>
#include <cmath>

namespace kl {
namespace {

// Steps around the axis, shared by Lathe and Disk so that a cap's rim falls on the same points as
// the side it closes.
constexpr int kSegments = 32;

struct ProfilePoint {
    float radius, y;
    Vector2 normal;  // (outward, up) in the profile plane
    float v;
};

// Revolves a profile about Y; each profile point becomes a ring of vertices.
void Lathe(Mesh& m, const std::vector<ProfilePoint>& profile) {
    // Indices start after the vertices already present, which lets a cylinder add its caps to the
    // same mesh.
    const auto base = static_cast<uint32_t>(m.vertices.size());
    for (const ProfilePoint& p : profile) {
        // The <= writes 33 vertices per ring: the last repeats the first position with u = 1
        // instead of 0, so the texture does not run backwards across the seam.
        for (int s = 0; s <= kSegments; ++s) {
            const float a = 2.0f * Mathf::PI * static_cast<float>(s) / kSegments;
            const float c = std::cos(a), sn = std::sin(a);
            m.vertices.emplace_back(p.radius * c, p.y, p.radius * sn);
            m.normals.push_back(Vec3::Normalize(Vector3(p.normal.x * c, p.normal.y, p.normal.x * sn)));
            m.uv.emplace_back(static_cast<float>(s) / kSegments, p.v);
        }
    }
    const uint32_t ring = kSegments + 1;
    for (uint32_t r = 0; r + 1 < profile.size(); ++r) {
        for (uint32_t s = 0; s < kSegments; ++s) {
            // With base 0, the first cell is a = 0, b = 1, c = 33, d = 34. Faces turn outward when
            // the profile runs from bottom to top along the outside; a reversed profile would turn
            // them inward.
            const uint32_t a = base + r * ring + s, b = a + 1, c = a + ring, d = c + 1;
            m.triangles.insert(m.triangles.end(), {a, c, b, b, c, d});
        }
    }
}

void Disk(Mesh& m, float y, float radius, bool up) {
    const auto centre = static_cast<uint32_t>(m.vertices.size());
    const Vector3 n = up ? Vec3::up : Vec3::down;
    m.vertices.emplace_back(0, y, 0);
    m.normals.push_back(n);
    m.uv.emplace_back(0.5f, 0.5f);
    for (int s = 0; s <= kSegments; ++s) {
        const float a = 2.0f * Mathf::PI * static_cast<float>(s) / kSegments;
        m.vertices.emplace_back(radius * std::cos(a), y, radius * std::sin(a));
        m.normals.push_back(n);
        m.uv.emplace_back(0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a));
    }
    for (uint32_t s = 0; s < kSegments; ++s) {
        const uint32_t a = centre + 1 + s, b = a + 1;
        // The two rim points swap with the direction, so the face turns the same way as its
        // normal.
        if (up)
            m.triangles.insert(m.triangles.end(), {centre, b, a});
        else
            m.triangles.insert(m.triangles.end(), {centre, a, b});
    }
}

// The origin is one corner, and u and v are the full edges from it. Each quad has four vertices of
// its own, so a box has 24 and its faces keep flat normals at the edges.
void AddQuad(Mesh& m, Vector3 origin, Vector3 u, Vector3 v, Vector3 normal) {
    const auto base = static_cast<uint32_t>(m.vertices.size());
    const std::array<Vector2, 4> corners{Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1)};
    for (const Vector2& c : corners) {
        m.vertices.push_back(origin + u * c.x + v * c.y);
        m.normals.push_back(normal);
        m.uv.push_back(c);
    }
    m.triangles.insert(m.triangles.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
}

// Profile of a sphere arc from angle a0 to a1 (radians from the south pole), centred at y.
void SphereArc(std::vector<ProfilePoint>& out, float radius, float centreY, float a0, float a1, int steps,
               float v0, float v1) {
    // Writes steps + 1 points, both ends included; steps must be at least 1, as it is the divisor
    // below.
    for (int i = 0; i <= steps; ++i) {
        const float t = static_cast<float>(i) / steps;
        const float a = a0 + (a1 - a0) * t;
        // Angle 0 gives (0, -1) at the bottom, half of PI gives (1, 0) at the equator and PI gives
        // (0, 1) at the top.
        const Vector2 n(std::sin(a), -std::cos(a));
        out.push_back({radius * n.x, centreY + radius * n.y, n, v0 + (v1 - v0) * t});
    }
}

}  // namespace

// The match is exact and case-sensitive, and out is left untouched when the name is unknown.
bool PrimitiveTypeFromName(std::string_view name, PrimitiveType& out) {
    static const std::pair<std::string_view, PrimitiveType> names[] = {
        {"box", PrimitiveType::Box},         {"cube", PrimitiveType::Box},
        {"sphere", PrimitiveType::Sphere},   {"cylinder", PrimitiveType::Cylinder},
        {"capsule", PrimitiveType::Capsule}, {"cone", PrimitiveType::Cone},
        {"plane", PrimitiveType::Plane},     {"quad", PrimitiveType::Quad},
        {"torus", PrimitiveType::Torus}};
    for (const auto& [n, t] : names) {
        if (n == name) {
            out = t;
            return true;
        }
    }
    return false;
}

Bounds Bounds::Transformed(const Matrix4x4& m) const {
    const Vector3 c = MultiplyPoint(m, center);
    Vector3 e(0);
    // Each new half-size sums the absolute contributions of the three old axes, so the result
    // still encloses the box after a turn or mirroring. A box of half-size 0.5 turned 45 degrees
    // about Y gets about 0.707 in x and z.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) e[i] += std::abs(m[j][i]) * extents[j];
    return {c, e};
}

void Mesh::MarkChanged() {
    // Raised even for an empty mesh, so removing the last vertex also counts as a change.
    ++version_;
    if (vertices.empty()) {
        bounds_ = {};
        return;
    }
    Vector3 lo = vertices[0], hi = vertices[0];
    for (const Vector3& v : vertices) {
        lo = glm::min(lo, v);
        hi = glm::max(hi, v);
    }
    bounds_ = {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

void Mesh::RecalculateNormals() {
    normals.assign(vertices.size(), Vector3(0));
    // One or two indices left over at the end are ignored.
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        const uint32_t a = triangles[i], b = triangles[i + 1], c = triangles[i + 2];
        if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) continue;
        // Left unnormalised on purpose of the sum: its length is twice the triangle's area, so
        // larger triangles weigh more in a shared vertex's normal.
        const Vector3 n = Vec3::Cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
        normals[a] += n;
        normals[b] += n;
        normals[c] += n;
    }
    for (Vector3& n : normals) n = Vec3::Normalize(n);
}

std::shared_ptr<Mesh> Mesh::CreatePrimitive(PrimitiveType type) {
    auto m = std::make_shared<Mesh>();
    switch (type) {
        case PrimitiveType::Box: {
            m->name = "Box";
            const float h = 0.5f;
            AddQuad(*m, {-h, -h, -h}, {0, 1, 0}, {1, 0, 0}, Vec3::back);
            AddQuad(*m, {h, -h, h}, {0, 1, 0}, {-1, 0, 0}, Vec3::forward);
            AddQuad(*m, {-h, -h, h}, {0, 1, 0}, {0, 0, -1}, Vec3::left);
            AddQuad(*m, {h, -h, -h}, {0, 1, 0}, {0, 0, 1}, Vec3::right);
            AddQuad(*m, {-h, h, -h}, {0, 0, 1}, {1, 0, 0}, Vec3::up);
            AddQuad(*m, {-h, -h, h}, {0, 0, -1}, {1, 0, 0}, Vec3::down);
            break;
        }
        case PrimitiveType::Sphere: {
            m->name = "Sphere";
            std::vector<ProfilePoint> p;
            SphereArc(p, 0.5f, 0, 0, Mathf::PI, 16, 0, 1);
            Lathe(*m, p);
            break;
        }
        case PrimitiveType::Cylinder: {
            m->name = "Cylinder";
            // Radius 0.5 and height 2. The caps bring their own rim vertices, which keeps the edge
            // between side and cap sharp.
            Lathe(*m, {{0.5f, -1, {1, 0}, 0}, {0.5f, 1, {1, 0}, 1}});
            Disk(*m, 1, 0.5f, true);
            Disk(*m, -1, 0.5f, false);
            break;
        }
        case PrimitiveType::Capsule: {
            m->name = "Capsule";
            std::vector<ProfilePoint> p;
            SphereArc(p, 0.5f, -0.5f, 0, Mathf::PI * 0.5f, 8, 0, 0.25f);
            // Lathe joins the end of the lower arc at y = -0.5 to the start of this one at y =
            // 0.5, and that join is the straight wall, with v from 0.25 to 0.75. The whole capsule
            // spans y from -1 to 1.
            SphereArc(p, 0.5f, 0.5f, Mathf::PI * 0.5f, Mathf::PI, 8, 0.75f, 1);
            Lathe(*m, p);
            break;
        }
        case PrimitiveType::Cone: {
            m->name = "Cone";
            // Side normals lean up by the slope (radius 0.5 over height 1).
            const Vector2 n = glm::normalize(Vector2(1, 0.5f));
            // The tip is a ring of radius 0 whose vertices share a position but keep separate
            // normals around the cone.
            Lathe(*m, {{0.5f, -0.5f, n, 0}, {0.0f, 0.5f, n, 1}});
            Disk(*m, -0.5f, 0.5f, false);
            break;
        }
        case PrimitiveType::Plane:
            m->name = "Plane";
            AddQuad(*m, {-5, 0, -5}, {0, 0, 10}, {10, 0, 0}, Vec3::up);
            break;
        case PrimitiveType::Quad:
            m->name = "Quad";
            AddQuad(*m, {-0.5f, -0.5f, 0}, {0, 1, 0}, {1, 0, 0}, Vec3::back);
            break;
        case PrimitiveType::Torus: {
            m->name = "Torus";
            const float major = 0.4f, minor = 0.1f;
            std::vector<ProfilePoint> p;
            // Point 16 repeats point 0 with v = 1, closing the tube and its texture.
            for (int i = 0; i <= 16; ++i) {
                const float a = 2.0f * Mathf::PI * static_cast<float>(i) / 16;
                const Vector2 n(std::cos(a), std::sin(a));
                p.push_back({major + minor * n.x, minor * n.y, n, static_cast<float>(i) / 16});
            }
            Lathe(*m, p);
            break;
        }
    }
    m->MarkChanged();
    return m;
}

std::shared_ptr<Mesh> Mesh::SharedPrimitive(PrimitiveType type) {
    // Indexed by the enum value, so a new primitive type needs a larger array. Every caller gets
    // the same mesh, and an edit shows wherever it is used; CreatePrimitive gives a separate one.
    static std::array<std::shared_ptr<Mesh>, 8> shared;
    auto& slot = shared[static_cast<size_t>(type)];
    if (!slot) slot = CreatePrimitive(type);
    return slot;
}

std::shared_ptr<Mesh> Mesh::CreateRibbon(const std::vector<Vector3>& points,
                                         const std::vector<Vector3>& normals, float width) {
    auto m = std::make_shared<Mesh>();
    m->name = "Ribbon";
    m->AppendRibbon(points, normals, width);
    m->MarkChanged();
    return m;
}

void Mesh::AppendRibbon(std::span<const Vector3> points, std::span<const Vector3> ups, float width) {
    // One point has no direction to follow, so nothing is added; CreateRibbon then returns an
    // empty mesh, not null.
    if (points.size() < 2) return;
    const auto base = static_cast<uint32_t>(vertices.size());
    float along = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        // The direction runs from the previous point to the next, which smooths bends; at either
        // end the missing neighbour is replaced by the point itself.
        const Vector3 forward =
            Vec3::Normalize(points[std::min(i + 1, points.size() - 1)] - points[i > 0 ? i - 1 : 0]);
        const Vector3 up = i < ups.size() ? Vec3::Normalize(ups[i]) : Vec3::up;
        Vector3 side = Vec3::Normalize(Vec3::Cross(up, forward));
        // A side without length, as when up and forward are parallel, would put both edges on the
        // centre line.
        if (Vec3::SqrMagnitude(side) == 0) side = Vec3::right;
        // The v coordinate is the distance travelled, not a 0 to 1 range: points 3 units apart get
        // v = 0 and 3, so the texture keeps its scale on long ribbons.
        if (i > 0) along += Vec3::Distance(points[i], points[i - 1]);
        vertices.push_back(points[i] - side * (width * 0.5f));
        vertices.push_back(points[i] + side * (width * 0.5f));
        normals.push_back(up);
        normals.push_back(up);
        uv.emplace_back(0, along);
        uv.emplace_back(1, along);
    }
    for (uint32_t i = 0; i + 1 < points.size(); ++i) {
        // Each point owns two vertices, left then right: three points give six vertices and four
        // triangles.
        const uint32_t a = base + 2 * i, b = a + 1, c = a + 2, d = a + 3;
        triangles.insert(triangles.end(), {a, c, b, b, c, d});
    }
}

}  // namespace kl
