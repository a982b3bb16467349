#pragma once
/// Triangle meshes: the primitives the game's looks are built from, and generated meshes such as
/// the road ribbon. Shared between renderers by shared_ptr; edits bump the version for re-upload.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/Math.h"
#include "platform/render/GpuResource.h"

namespace kl {

enum class PrimitiveType { Box, Sphere, Cylinder, Capsule, Cone, Plane, Quad, Torus };

/// "box", "sphere"… (lower case); false when unknown.
bool PrimitiveTypeFromName(std::string_view name, PrimitiveType& out);

struct Bounds {
    Vector3 center{0, 0, 0};
    Vector3 extents{0, 0, 0};  // half sizes
    Vector3 Min() const { return center - extents; }
    Vector3 Max() const { return center + extents; }
    /// The box that holds this one after the transform.
    Bounds Transformed(const Matrix4x4& m) const;
};

class Mesh {
public:
    std::string name;
    std::vector<Vector3> vertices;
    std::vector<Vector3> normals;
    std::vector<Vector2> uv;
    std::vector<uint32_t> triangles;  // three indices per triangle

    /// Call after editing the lists: recomputes the bounds and asks for a new upload.
    void MarkChanged();
    uint64_t Version() const { return version_; }
    const Bounds& GetBounds() const { return bounds_; }
    void RecalculateNormals();

    /// Unit-sized primitives centred on the origin (plane: 10×10 on XZ; quad: 1×1 on XY facing -Z).
    static std::shared_ptr<Mesh> CreatePrimitive(PrimitiveType type);
    /// The same mesh object for every call with the same type (renderers share it).
    static std::shared_ptr<Mesh> SharedPrimitive(PrimitiveType type);
    /// A flat strip of the given width along the points, lying across each point's normal
    /// (the road's up); uv.y runs along the length in world units. Empty for fewer than 2 points.
    static std::shared_ptr<Mesh> CreateRibbon(const std::vector<Vector3>& points,
                                              const std::vector<Vector3>& normals, float width);
    /// Adds such a strip to this mesh (nothing for fewer than 2 points); MarkChanged is the caller's.
    void AppendRibbon(std::span<const Vector3> points, std::span<const Vector3> ups, float width);

    mutable GpuSlot gpu;

private:
    uint64_t version_ = 1;
    Bounds bounds_;
};

}  // namespace kl
