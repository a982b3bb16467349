#pragma once
/// Game objects: a name, tag, layer and active switch, a Transform and an ordered list of
/// components; children hang below them. Objects belong to a scene, which owns the roots.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/ComponentCast.h"
#include "platform/core/Transform.h"

namespace kl {

class Scene;

class GameObject final : public Object {
public:
    std::string name;
    std::string tag = "Untagged";
    int layer = 0;

    /// A new active object at the root of the active scene.
    static GameObject* Create(std::string name = "GameObject");
    /// A new object under a parent (in the parent's scene), local placement at the origin.
    static GameObject* Create(std::string name, Transform* parent);
    /// A new object at the root of the given scene (scene loaders build not-yet-active scenes so).
    static GameObject* Create(std::string name, Scene* scene);

    std::string_view Name() const override { return name; }
    Transform* GetTransform() const { return transform_; }
    Scene* GetScene() const { return scene_; }
    bool CompareTag(std::string_view t) const { return tag == t; }

    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const { return activeInHierarchy_; }
    /// Activation runs Awake/OnEnable (or OnDisable) through the whole subtree, parents first.
    void SetActive(bool active);

    template <typename T, typename... Args>
    T* AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    /// Adds a component built elsewhere (the content loader's factories).
    Component* AddComponent(std::unique_ptr<Component> component) { return Attach(std::move(component)); }

    template <typename T>
    T* GetComponent() const {
        for (const auto& c : components_)
            if (auto* t = ComponentAs<T>(c.get()); t && !c->destroyed_) return t;
        return nullptr;
    }
    template <typename T>
    bool TryGetComponent(T*& out) const {
        out = GetComponent<T>();
        return out != nullptr;
    }
    template <typename T>
    void GetComponents(std::vector<T*>& out) const {
        for (const auto& c : components_)
            if (auto* t = ComponentAs<T>(c.get()); t && !c->destroyed_) out.push_back(t);
    }
    template <typename T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        GetComponents(out);
        return out;
    }
    /// This object first, then its descendants depth-first in child order.
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (T* t = GetComponent<T>()) return t;
        for (const auto& child : children_)
            if (T* t = child->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <typename T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return;
        GetComponents(out);
        for (const auto& child : children_) child->GetComponentsInChildren(out, includeInactive);
    }
    template <typename T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        GetComponentsInChildren(out, includeInactive);
        return out;
    }
    /// This object first, then each parent up to the root.
    template <typename T>
    T* GetComponentInParent(bool includeInactive = false) const {
        for (const GameObject* o = this; o; o = o->parent_)
            if (includeInactive || o->activeInHierarchy_)
                if (T* t = o->GetComponent<T>()) return t;
        return nullptr;
    }
    template <typename T>
    void GetComponentsInParent(std::vector<T*>& out, bool includeInactive = false) const {
        for (const GameObject* o = this; o; o = o->parent_)
            if (includeInactive || o->activeInHierarchy_) o->GetComponents(out);
    }

    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }
    const std::vector<std::unique_ptr<GameObject>>& Children() const { return children_; }
    /// Room for this many children, so that parenting them later (in play) does not grow the list.
    void ReserveChildren(size_t count) { children_.reserve(count); }
    GameObject* Parent() const { return parent_; }

    /// The first active object with this name, or with this path of names from a root ("A/B").
    static GameObject* Find(std::string_view nameOrPath);
    static GameObject* FindWithTag(std::string_view tag);
    static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

private:
    friend class Transform;
    friend class Scene;
    friend class SceneManager;
    friend class Engine;

    GameObject() = default;
    Component* Attach(std::unique_ptr<Component> component);
    void SetScene(Scene* scene);
    bool ParentActiveInHierarchy() const;

    Transform* transform_ = nullptr;
    Scene* scene_ = nullptr;
    GameObject* parent_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
    std::vector<std::unique_ptr<GameObject>> children_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
};

template <typename T>
T* Component::GetComponent() const {
    return gameObject_->GetComponent<T>();
}
template <typename T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return gameObject_->GetComponentInChildren<T>(includeInactive);
}
template <typename T>
T* Component::GetComponentInParent(bool includeInactive) const {
    return gameObject_->GetComponentInParent<T>(includeInactive);
}

/// Shows or hides an object that may be gone.
inline void Show(const Ref<GameObject>& go, bool on) {
    if (GameObject* g = go.Get()) g->SetActive(on);
}
inline void Show(GameObject* go, bool on) {
    if (go) go->SetActive(on);
}

}  // namespace kl
