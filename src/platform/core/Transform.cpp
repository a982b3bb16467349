/*
 * Keeps local values as the source of truth and works out the world pose only when it is read.
 * Setters write local values and call MarkDirty, which spreads down to children that may hold a
 * clean pose; a later read calls Settle, which first settles the parents above. World setters
 * convert into the parent's space and then go through the local setters. The owning pointer to an
 * object sits in its parent's child list or the scene's root list, so SetParent moves that pointer
 * along with the parent links, while SetSiblingIndex only reorders the list.
 */
#include "platform/core/Transform.h"

#include <algorithm>
#include <atomic>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"

namespace kl {

namespace {
// Atomic so that another thread's transforms (a loader's) never make a data race of it; bumped by
// a plain load and store, since a scale tween writes it every frame and no caller needs the
// exact count, only that it moved.
std::atomic<uint64_t> scaleOrParentChanges{1};
}  // namespace

uint64_t Transform::ScaleOrParentChanges() {
    return scaleOrParentChanges.load(std::memory_order_relaxed);
}

void Transform::NoteScaleOrParentChange() {
    scaleOrParentChanges.store(scaleOrParentChanges.load(std::memory_order_relaxed) + 1,
                               std::memory_order_relaxed);
}

void Transform::MarkDirty() {
    // A dirty node's descendants are all dirty already (they are only cleaned after it).
    if (dirty_) return;
    dirty_ = true;
    if (++changes_ == 0) changes_ = 1;
    // No child has settled since the last spread, so everything below is dirty already and the
    // walk can stop here.
    if (!childClean_) return;
    childClean_ = false;
    for (const auto& child : GetGameObject()->Children()) child->GetTransform()->MarkDirty();
}

void Transform::SetLocalPosition(const Vector3& p) {
    localPosition_ = p;
    MarkDirty();
}

void Transform::SetLocalRotation(const Quaternion& q) {
    // Normalised so that rounding in repeated turns cannot build up into a rotation that also
    // scales.
    localRotation_ = glm::normalize(q);
    MarkDirty();
}

void Transform::SetLocalScale(const Vector3& s) {
    // Writing an equal scale leaves the shared counter alone, so callers holding cached world
    // scales can keep them; the pose is still marked.
    if (!(s == localScale_)) NoteScaleOrParentChange();
    localScale_ = s;
    MarkDirty();
}

void Transform::SetLocalPositionAndRotation(const Vector3& p, const Quaternion& q) {
    localPosition_ = p;
    localRotation_ = glm::normalize(q);
    MarkDirty();
}

namespace {
// a * b as glm works it out, term for term in the same order (so the same bits), written here so
// that it is inlined into Settle and written straight into place.
void Multiply(const Matrix4x4& a, const Matrix4x4& b, Matrix4x4& out) {
    const Vector4 a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
    for (int j = 0; j < 4; ++j) out[j] = a0 * b[j][0] + a1 * b[j][1] + a2 * b[j][2] + a3 * b[j][3];
}
}  // namespace

void Transform::Settle() const {
    const Matrix4x4 local = TRS(localPosition_, localRotation_, localScale_);
    if (const Transform* p = Parent()) {
        // This call must come first: it settles the parent if dirty, which makes the direct read
        // of p->worldRotation_ below current.
        Multiply(p->LocalToWorldMatrix(), local, localToWorld_);
        worldRotation_ = glm::normalize(p->worldRotation_ * localRotation_);
        // Tells the parent that a clean pose now sits below it; without this its next MarkDirty
        // would stop early and this transform would keep a stale pose.
        p->childClean_ = true;
    } else {
        localToWorld_ = local;
        worldRotation_ = localRotation_;
    }
    dirty_ = false;
    inverseValid_ = false;
}

const Matrix4x4& Transform::WorldToLocalMatrix() const {
    const Matrix4x4& m = LocalToWorldMatrix();
    if (!inverseValid_) {
        worldToLocal_ = glm::inverse(m);
        inverseValid_ = true;
    }
    return worldToLocal_;
}

void Transform::SetPosition(const Vector3& p) {
    const Transform* parent = Parent();
    SetLocalPosition(parent ? parent->InverseTransformPoint(p) : p);
}

void Transform::SetRotation(const Quaternion& q) {
    const Transform* parent = Parent();
    SetLocalRotation(parent ? Quat::Inverse(parent->Rotation()) * q : q);
}

void Transform::SetPositionAndRotation(const Vector3& p, const Quaternion& q) {
    const Transform* parent = Parent();
    if (!parent) return SetLocalPositionAndRotation(p, q);
    SetLocalPositionAndRotation(parent->InverseTransformPoint(p), Quat::Inverse(parent->Rotation()) * q);
}

Vector3 Transform::LossyScale() const {
    Vector3 s = localScale_;
    // Multiplies local scales axis by axis up the chain: a scale of 2 under a parent of 3 gives 6,
    // whatever the rotations between.
    for (const Transform* p = Parent(); p; p = p->Parent()) s *= p->localScale_;
    return s;
}

void Transform::Translate(const Vector3& delta, Space space) {
    SetPosition(Position() + (space == Space::Self ? TransformDirection(delta) : delta));
}

void Transform::Rotate(const Vector3& eulerDegrees, Space space) {
    const Quaternion q = Quat::Euler(eulerDegrees);
    if (space == Space::Self) {
        // Multiplying on the right turns about the object's own axes; the world case multiplies on
        // the left to turn about the world's.
        SetLocalRotation(localRotation_ * q);
    } else {
        SetRotation(q * Rotation());
    }
}

void Transform::Rotate(const Vector3& axis, float degrees, Space space) {
    if (space == Space::Self) {
        SetLocalRotation(localRotation_ * Quat::AngleAxis(degrees, axis));
    } else {
        SetRotation(Quat::AngleAxis(degrees, axis) * Rotation());
    }
}

void Transform::RotateAround(const Vector3& point, const Vector3& axis, float degrees) {
    const Quaternion q = Quat::AngleAxis(degrees, axis);
    // Turns the offset from the pivot and the facing by the same q: from (1, 0, 0), 180 degrees
    // about the y axis through the origin ends at (-1, 0, 0).
    SetPositionAndRotation(point + q * (Position() - point), q * Rotation());
}

void Transform::LookAt(const Vector3& worldPoint, const Vector3& worldUp) {
    const Vector3 dir = worldPoint - Position();
    if (Vec3::SqrMagnitude(dir) < 1e-12f) return;
    SetRotation(Quat::LookRotation(dir, worldUp));
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    GameObject* self = GetGameObject();
    GameObject* newParent = parent ? parent->GetGameObject() : nullptr;
    if (newParent == self->parent_) return;
    // IsChildOf counts the transform itself, so this also refuses making it its own parent.
    if (parent && parent->IsChildOf(this)) {
        Log::Error("Cannot put '{}' under its own descendant '{}'", self->name, newParent->name);
        return;
    }
    // World values must be read before the links change, as they come from the old parent chain.
    const Vector3 worldPos = Position();
    const Quaternion worldRot = Rotation();
    const Vector3 worldScale = LossyScale();

    // Move ownership from the old parent (or scene root list) to the new one.
    std::unique_ptr<GameObject> owned;
    // Lifts the owning pointer out before erasing its slot; erasing first would destroy the
    // object.
    auto take = [&](std::vector<std::unique_ptr<GameObject>>& list) {
        auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == self; });
        if (it != list.end()) {
            owned = std::move(*it);
            list.erase(it);
        }
    };
    if (self->parent_) {
        take(self->parent_->children_);
    } else if (self->scene_) {
        take(self->scene_->roots_);
    }
    // Found in no list: leaves with the parent links still untouched.
    if (!owned) return;
    self->parent_ = newParent;
    parent_ = parent;
    NoteScaleOrParentChange();
    if (newParent) {
        if (newParent->scene_ != self->scene_) self->SetScene(newParent->scene_);
        newParent->children_.push_back(std::move(owned));
    } else {
        self->scene_->roots_.push_back(std::move(owned));
    }
    dirty_ = false;  // force propagation to the subtree
    MarkDirty();
    if (worldPositionStays) {
        const Transform* p = Parent();
        localPosition_ = p ? p->InverseTransformPoint(worldPos) : worldPos;
        localRotation_ = p ? glm::normalize(Quat::Inverse(p->Rotation()) * worldRot) : worldRot;
        const Vector3 ps = p ? p->LossyScale() : Vector3(1.0f);
        // Dividing by the parent's world scale undoes it: world 6 under a parent of 2 gives local
        // 3. An axis the parent flattens to 0 has no answer and becomes 0.
        localScale_ = Vector3(ps.x != 0 ? worldScale.x / ps.x : 0, ps.y != 0 ? worldScale.y / ps.y : 0,
                              ps.z != 0 ? worldScale.z / ps.z : 0);
        // The earlier MarkDirty left this node dirty, and MarkDirty returns at once on a dirty
        // node, so the new local values would not be counted.
        dirty_ = false;
        MarkDirty();
    }
    if (Engine::HasCurrent()) Engine::Current().RefreshActivation(self);
}

Transform* Transform::Root() const {
    const Transform* t = this;
    while (Transform* p = t->Parent()) t = p;
    return const_cast<Transform*>(t);
}

int Transform::ChildCount() const {
    return static_cast<int>(GetGameObject()->Children().size());
}

Transform* Transform::GetChild(int index) const {
    const auto& children = GetGameObject()->Children();
    if (index < 0 || index >= static_cast<int>(children.size())) return nullptr;
    return children[index]->GetTransform();
}

// Walks one name per step and takes the first child that matches, without going back to try a
// later sibling of the same name. "Body/Wheel" looks for Body, then for Wheel under it; an empty
// path gives this transform, and a missing name ends the walk with null.
Transform* Transform::Find(std::string_view path) const {
    const Transform* current = this;
    while (!path.empty() && current) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (const auto& child : current->GetGameObject()->Children()) {
            if (child->name == part) {
                next = child->GetTransform();
                break;
            }
        }
        current = next;
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return const_cast<Transform*>(current);
}

static std::vector<std::unique_ptr<GameObject>>* SiblingList(GameObject* self) {
    if (self->Parent())
        return const_cast<std::vector<std::unique_ptr<GameObject>>*>(&self->Parent()->Children());
    if (self->GetScene())
        return const_cast<std::vector<std::unique_ptr<GameObject>>*>(&self->GetScene()->Roots());
    return nullptr;
}

int Transform::GetSiblingIndex() const {
    auto* list = SiblingList(GetGameObject());
    if (!list) return 0;
    for (size_t i = 0; i < list->size(); ++i)
        if ((*list)[i].get() == GetGameObject()) return static_cast<int>(i);
    return 0;
}

void Transform::SetSiblingIndex(int index) {
    auto* list = SiblingList(GetGameObject());
    if (!list || list->empty()) return;
    const int from = GetSiblingIndex();
    const int to = std::clamp(index, 0, static_cast<int>(list->size()) - 1);
    if (from == to) return;
    auto owned = std::move((*list)[from]);
    list->erase(list->begin() + from);
    // The target index counts places after the removal: in A B C D, moving 0 to 2 first leaves B C
    // D, then gives B C A D, with A at index 2.
    list->insert(list->begin() + to, std::move(owned));
}

void Transform::SetAsLastSibling() {
    auto* list = SiblingList(GetGameObject());
    if (list) SetSiblingIndex(static_cast<int>(list->size()) - 1);
}

bool Transform::IsChildOf(const Transform* ancestor) const {
    for (const Transform* t = this; t; t = t->Parent())
        if (t == ancestor) return true;
    return false;
}

}  // namespace kl
