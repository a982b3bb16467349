/*
 * Builds game objects, places them in the tree and looks them up by name, path or tag. Creation
 * gives each object its scene and Transform, hands it to its owner (a scene's root list or a
 * parent's child list), and only then asks the engine to refresh activation. Components enter
 * through Attach, which links them before the engine hears of them. Searches walk the live scenes
 * on each call, with no index kept.
 */
#include "platform/core/GameObject.h"

#include "platform/core/Engine.h"
#include "platform/core/Log.h"

namespace kl {

GameObject* GameObject::Create(std::string name) {
    SceneManager& scenes = Engine::Current().Scenes();
    Scene* scene = scenes.GetActiveScene();
    if (!scene) scene = scenes.CreateScene("Untitled");
    return Create(std::move(name), scene);
}

GameObject* GameObject::Create(std::string name, Scene* scene) {
    auto owned = std::unique_ptr<GameObject>(new GameObject());
    GameObject* go = owned.get();
    go->name = std::move(name);
    go->scene_ = scene;
    go->AddComponent<Transform>();
    scene->roots_.push_back(std::move(owned));
    Engine::Current().RefreshActivation(go);
    return go;
}

GameObject* GameObject::Create(std::string name, Transform* parent) {
    if (!parent) return Create(std::move(name));
    auto owned = std::unique_ptr<GameObject>(new GameObject());
    GameObject* go = owned.get();
    go->name = std::move(name);
    go->scene_ = parent->GetGameObject()->scene_;
    go->parent_ = parent->GetGameObject();
    // The parent link must already be set here: Attach reads it to link the new Transform to the
    // parent's.
    go->AddComponent<Transform>();
    go->parent_->children_.push_back(std::move(owned));
    Engine::Current().RefreshActivation(go);
    return go;
}

Component* GameObject::Attach(std::unique_ptr<Component> component) {
    Component* raw = component.get();
    if (dynamic_cast<Transform*>(raw)) {
        if (transform_) {
            Log::Error("'{}' already has a Transform", name);
            return transform_;
        }
        transform_ = static_cast<Transform*>(raw);
        transform_->parent_ = parent_ ? parent_->transform_ : nullptr;
    }
    raw->gameObject_ = this;
    components_.push_back(std::move(component));
    Engine::Current().OnComponentAttached(raw);
    return raw;
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    Engine::Current().RefreshActivation(this);
}

void GameObject::SetScene(Scene* scene) {
    scene_ = scene;
    for (auto& child : children_) child->SetScene(scene);
}

// Reads the parent's stored flag instead of climbing the tree, so a parent has to be refreshed
// before its children. A root depends on its scene having been activated.
bool GameObject::ParentActiveInHierarchy() const {
    if (parent_) return parent_->activeInHierarchy_;
    return scene_ && scene_->activated_;
}

namespace {

GameObject* FindByPath(std::string_view path) {
    const size_t slash = path.find('/');
    // For "A/B/C" the root name is "A" and "B/C" goes to that root's Transform.
    const std::string_view rootName = path.substr(0, slash);
    for (Scene* scene : Engine::Current().Scenes().AllScenes()) {
        for (const auto& root : scene->Roots()) {
            if (root->name != rootName) continue;
            GameObject* found = root.get();
            if (slash != std::string_view::npos) {
                Transform* t = root->GetTransform()->Find(path.substr(slash + 1));
                found = t ? t->GetGameObject() : nullptr;
            }
            // A root whose path fails or ends at an inactive object does not end the search, as a
            // later root may share its name.
            if (found && found->ActiveInHierarchy()) return found;
        }
    }
    return nullptr;
}

}  // namespace

GameObject* GameObject::Find(std::string_view nameOrPath) {
    if (nameOrPath.find('/') != std::string_view::npos) return FindByPath(nameOrPath);
    GameObject* found = nullptr;
    Engine::Current().ForEachGameObject([&](GameObject* go) {
        // The walk can't be stopped from here, so the check on found keeps the first match.
        if (!found && go->name == nameOrPath) found = go;
    });
    return found;
}

GameObject* GameObject::FindWithTag(std::string_view t) {
    GameObject* found = nullptr;
    Engine::Current().ForEachGameObject([&](GameObject* go) {
        if (!found && go->tag == t) found = go;
    });
    return found;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view t) {
    std::vector<GameObject*> found;
    Engine::Current().ForEachGameObject([&](GameObject* go) {
        if (go->tag == t) found.push_back(go);
    });
    return found;
}

}  // namespace kl
