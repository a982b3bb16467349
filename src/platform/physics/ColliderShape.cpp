/*
 * Turns a 3D collider's settings and its object's scale into a Bullet collision shape in two
 * steps. ShapeKey::Of reduces them to a small key with the scale applied or, for a mesh, stored,
 * and Build makes the shape from that key, going back to the collider only for a mesh's vertices
 * and triangles. A concave mesh shape keeps pointing into buffers held beside it in Data, so those
 * must stay unchanged until the next Build.
 */
#include "platform/physics/ColliderShape.h"

#include <btBulletCollisionCommon.h>

#include "platform/physics/BulletConvert.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kl {
namespace {
constexpr float kMeshMargin = 0.01f;
}  // namespace

struct ColliderShape::Data {
    std::unique_ptr<btCollisionShape> shape;
    // A concave mesh points into these.
    std::unique_ptr<btTriangleIndexVertexArray> meshData;
    std::vector<btScalar> meshVertices;
    std::vector<int> meshIndices;
};

ColliderShape::ColliderShape() : data_(std::make_unique<Data>()) {}
// Defaulted here because deleting Data needs its full definition, which the header does not have.
ColliderShape::~ColliderShape() = default;
btCollisionShape* ColliderShape::Get() const {
    return data_->shape.get();
}

ShapeKey ShapeKey::Of(const Collider* c, const Vector3& lossyScale) {
    // Mirroring does not change a box, sphere or capsule, so these use the scale without its sign.
    const Vector3 s = glm::abs(lossyScale);
    const float maxScale = std::max({s.x, s.y, s.z});
    ShapeKey k;
    k.shape = c->GetShape();
    switch (k.shape) {
        case Collider::Shape::Box:
            k.a = glm::abs(static_cast<const BoxCollider*>(c)->size) * s;
            break;
        case Collider::Shape::Sphere:
            k.a.x = std::abs(static_cast<const SphereCollider*>(c)->radius) * maxScale;
            break;
        case Collider::Shape::Capsule: {
            auto* cap = static_cast<const CapsuleCollider*>(c);
            const int axis = std::clamp(cap->direction, 0, 2);
            const float along = s[axis];
            // A Bullet capsule is round, so the larger cross axis scales its radius. With
            // direction 1, radius 0.5, height 2 and scale (2, 3, 1), along is 3 and across is 2,
            // giving a = (1, 6, 1).
            const float across = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
            k.a = {std::abs(cap->radius) * across, std::abs(cap->height) * along, float(axis)};
            break;
        }
        case Collider::Shape::Mesh: {
            auto* mesh = static_cast<const MeshCollider*>(c);
            // The sign stays here, since a negative scale mirrors the vertices.
            k.a = lossyScale;
            k.meshVersion = mesh->MeshVersion();
            k.convex = mesh->convex;
            break;
        }
    }
    return k;
}

void ColliderShape::Build(const Collider* collider, const ShapeKey& k) {
    Data& r = *data_;
    // The shape goes before the mesh data it may point into.
    r.shape.reset();
    r.meshData.reset();
    switch (k.shape) {
        case Collider::Shape::Box: {
            auto box = std::make_unique<btBoxShape>(ToBt(k.a * 0.5f));
            // The margin lies inside the box; thin boxes need a thinner one.
            const float thinnest = std::min({k.a.x, k.a.y, k.a.z}) * 0.5f;
            box->setMargin(std::clamp(thinnest * 0.5f, 1e-4f, box->getMargin()));
            r.shape = std::move(box);
            break;
        }
        case Collider::Shape::Sphere:
            r.shape = std::make_unique<btSphereShape>(k.a.x);
            break;
        case Collider::Shape::Capsule: {
            const float radius = k.a.x;
            // Bullet counts only the distance between the cap centres: height 6 with radius 1
            // leaves 4. A height below twice the radius gives 0, which is a sphere.
            const float straight = std::max(0.0f, k.a.y - 2 * radius);
            const int axis = int(k.a.z);
            if (axis == 0) {
                r.shape = std::make_unique<btCapsuleShapeX>(radius, straight);
            } else if (axis == 2) {
                r.shape = std::make_unique<btCapsuleShapeZ>(radius, straight);
            } else {
                r.shape = std::make_unique<btCapsuleShape>(radius, straight);
            }
            break;
        }
        case Collider::Shape::Mesh: {
            auto* mesh = static_cast<const MeshCollider*>(collider);
            const auto& verts = mesh->Vertices();
            const auto& tris = mesh->Triangles();
            // Get then returns null, as the old shape is already gone. A convex mesh needs only
            // points, not triangles.
            if (verts.empty() || (!k.convex && tris.empty())) return;  // nothing to touch
            r.meshVertices.clear();
            for (const Vector3& v : verts) {
                const Vector3 scaled = v * k.a;
                r.meshVertices.insert(r.meshVertices.end(), {scaled.x, scaled.y, scaled.z});
            }
            if (k.convex) {
                auto hull = std::make_unique<btConvexHullShape>(r.meshVertices.data(), int(verts.size()),
                                                                int(3 * sizeof(btScalar)));
                hull->optimizeConvexHull();
                hull->setMargin(kMeshMargin);  // the margin lies outside a hull: keep it thin
                r.shape = std::move(hull);
                break;
            }
            // The vertex array stores pointers, not copies, so the indices are kept in Data too.
            r.meshIndices.assign(tris.begin(), tris.end());
            r.meshData = std::make_unique<btTriangleIndexVertexArray>(
                int(tris.size() / 3), r.meshIndices.data(), int(3 * sizeof(int)), int(verts.size()),
                r.meshVertices.data(), int(3 * sizeof(btScalar)));
            auto bvh = std::make_unique<btBvhTriangleMeshShape>(r.meshData.get(), true);
            bvh->setMargin(kMeshMargin);
            r.shape = std::move(bvh);
            break;
        }
    }
}

}  // namespace kl
