#pragma once
/// Placement in the hierarchy: local position, rotation and scale, with world values derived
/// through the parent chain (cached, recomputed when something above changes).

#include <cstdint>
#include <string_view>

#include "platform/core/Component.h"
#include "platform/math/Math.h"

namespace kl {

enum class Space { World, Self };

class Transform final : public Component {
public:
    Vector3 LocalPosition() const { return localPosition_; }
    void SetLocalPosition(const Vector3& p);
    Quaternion LocalRotation() const { return localRotation_; }
    void SetLocalRotation(const Quaternion& q);
    Vector3 LocalScale() const { return localScale_; }
    void SetLocalScale(const Vector3& s);
    Vector3 LocalEulerAngles() const { return Quat::ToEuler(localRotation_); }
    void SetLocalEulerAngles(const Vector3& e) { SetLocalRotation(Quat::Euler(e)); }
    void SetLocalPositionAndRotation(const Vector3& p, const Quaternion& q);

    Vector3 Position() const { return Vector3(LocalToWorldMatrix()[3]); }
    void SetPosition(const Vector3& p);
    Quaternion Rotation() const {
        if (dirty_) Settle();
        return worldRotation_;
    }
    void SetRotation(const Quaternion& q);
    Vector3 EulerAngles() const { return Quat::ToEuler(Rotation()); }
    void SetEulerAngles(const Vector3& e) { SetRotation(Quat::Euler(e)); }
    void SetPositionAndRotation(const Vector3& p, const Quaternion& q);
    /// World scale, ignoring any skew from rotated non-uniform parents.
    Vector3 LossyScale() const;

    Vector3 Forward() const { return Rotation() * Vec3::forward; }
    Vector3 Right() const { return Rotation() * Vec3::right; }
    Vector3 Up() const { return Rotation() * Vec3::up; }
    void SetForward(const Vector3& f) { SetRotation(Quat::LookRotation(f)); }

    // Inline: most reads find the pose clean, and a call per read cost more than the check.
    const Matrix4x4& LocalToWorldMatrix() const {
        if (dirty_) Settle();
        return localToWorld_;
    }
    /// The inverse of LocalToWorldMatrix, kept until the world pose changes: a child placed by
    /// world values each frame under a still parent inverts nothing.
    const Matrix4x4& WorldToLocalMatrix() const;

    Vector3 TransformPoint(const Vector3& p) const { return MultiplyPoint(LocalToWorldMatrix(), p); }
    Vector3 InverseTransformPoint(const Vector3& p) const { return MultiplyPoint(WorldToLocalMatrix(), p); }
    /// Direction: rotation only.
    Vector3 TransformDirection(const Vector3& d) const { return Rotation() * d; }
    Vector3 InverseTransformDirection(const Vector3& d) const { return Quat::Inverse(Rotation()) * d; }
    /// Vector: rotation and scale.
    Vector3 TransformVector(const Vector3& v) const { return MultiplyVector(LocalToWorldMatrix(), v); }
    Vector3 InverseTransformVector(const Vector3& v) const { return MultiplyVector(WorldToLocalMatrix(), v); }

    void Translate(const Vector3& delta, Space space = Space::Self);
    void Rotate(const Vector3& eulerDegrees, Space space = Space::Self);
    void Rotate(const Vector3& axis, float degrees, Space space = Space::Self);
    void RotateAround(const Vector3& point, const Vector3& axis, float degrees);
    void LookAt(const Vector3& worldPoint, const Vector3& worldUp = Vec3::up);
    void LookAt(const Transform& target, const Vector3& worldUp = Vec3::up) {
        LookAt(target.Position(), worldUp);
    }

    // Hierarchy (the children live on the game objects; these read through them).
    Transform* Parent() const { return parent_; }
    /// With worldPositionStays the world placement is kept; otherwise the local values are.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    Transform* Root() const;
    int ChildCount() const;
    Transform* GetChild(int index) const;
    /// A descendant by a slash-separated path of names ("Body/Wheel"), inactive ones included.
    Transform* Find(std::string_view path) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    bool IsChildOf(const Transform* ancestor) const;

    /// Changes whenever the world placement may have changed: a write to this transform or to any
    /// above it, or a new parent. Equal counts mean the world pose, scale and parent chain are as
    /// they were (a caller keeping a count need not walk up to check). Never 0.
    uint32_t ChangeCount() const {
        // Settled first: a change only counts while the cached pose is clean, so a count taken
        // from a dirty transform could miss the next change above it.
        if (dirty_) Settle();
        return changes_;
    }
    /// Changes whenever any transform takes a new local scale or a new parent.
    /// While it stays, every world scale and chain of parents is as it was, so a caller that keeps
    /// them need not walk up to check.
    static uint64_t ScaleOrParentChanges();

private:
    friend class GameObject;
    void MarkDirty();
    /// Works out the world pose of a dirty transform (and of the dirty ones above it).
    void Settle() const;
    static void NoteScaleOrParentChange();
    // What every sync reads first sits first, beside the component's own fields.
    uint32_t changes_ = 1;
    mutable bool dirty_ = true;
    // Some child may hold a clean pose. Children of a dirty node are all dirty, so while this is
    // off a move marks this node alone, however big the tree below it.
    mutable bool childClean_ = false;
    mutable bool inverseValid_ = false;
    // The parent game object's transform, kept here so that a settle reads it without going
    // through two game objects (a cold line each in a big scene).
    Transform* parent_ = nullptr;
    Vector3 localPosition_{0, 0, 0};
    Quaternion localRotation_{1, 0, 0, 0};
    Vector3 localScale_{1, 1, 1};
    mutable Quaternion worldRotation_{1, 0, 0, 0};
    mutable Matrix4x4 localToWorld_{1.0f};
    mutable Matrix4x4 worldToLocal_{1.0f};
};

}  // namespace kl
