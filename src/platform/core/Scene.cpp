/*
 * Keeps the loaded scenes and carries out queued loads and unloads. A request becomes an
 * AsyncOperation that waits until ProcessPending hands it to Advance, which builds a load into a
 * staged scene outside the list and later lets Activate put it in and switch on its roots. Each
 * scene owns its root objects, while the persistent and dormant scenes stand apart from the list,
 * so lookups by name or index do not find them. Events fire in the middle of these steps, so
 * listeners can change the scene list while it is being worked on.
 */
#include "platform/core/Scene.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"

namespace kl {

// Returns a snapshot of raw pointers, so callers can destroy or move roots, which changes
// `roots_`, while they loop. Ownership stays with the scene.
std::vector<GameObject*> Scene::GetRootGameObjects() const {
    std::vector<GameObject*> out;
    out.reserve(roots_.size());
    for (const auto& r : roots_) out.push_back(r.get());
    return out;
}

void CodeSceneProvider::Add(std::string name, Builder builder) {
    scenes_.emplace_back(std::move(name), std::move(builder));
}

std::string CodeSceneProvider::NameAt(int buildIndex) const {
    if (buildIndex < 0 || buildIndex >= static_cast<int>(scenes_.size())) return {};
    return scenes_[buildIndex].first;
}

// The first scene added under a name wins; -1 means there is none.
int CodeSceneProvider::IndexOf(const std::string& name) const {
    for (size_t i = 0; i < scenes_.size(); ++i)
        if (scenes_[i].first == name) return static_cast<int>(i);
    return -1;
}

bool CodeSceneProvider::Build(const std::string& name, Scene& scene, std::string& error) {
    const int index = IndexOf(name);
    if (index < 0) {
        error = "no scene named '" + name + "'";
        return false;
    }
    // An exception from the builder passes through here; Advance catches it and turns it into a
    // failed load.
    scenes_[index].second(scene);
    return true;
}

SceneManager::SceneManager(Engine& engine) : engine_(engine) {
    persistent_.reset(new Scene("DontDestroyOnLoad", -1));
    // SetActiveScene refuses this scene for being persistent, and the dormant one because it is
    // never marked loaded.
    persistent_->loaded_ = true;
    persistent_->activated_ = true;
    persistent_->persistent_ = true;
    dormant_.reset(new Scene("Dormant", -1));
}

SceneManager::~SceneManager() = default;

SceneManager& SceneManager::Current() {
    return Engine::Current().Scenes();
}

Scene* SceneManager::CreateScene(std::string name, int buildIndex) {
    scenes_.push_back(std::unique_ptr<Scene>(new Scene(std::move(name), buildIndex)));
    Scene* scene = scenes_.back().get();
    // Must come before SetActiveScene, which refuses a scene that is not loaded.
    scene->loaded_ = true;
    scene->activated_ = true;
    if (!active_) SetActiveScene(scene);
    return scene;
}

bool SceneManager::SetActiveScene(Scene* scene) {
    if (!scene || !scene->loaded_ || scene->persistent_) return false;
    Scene* previous = active_.Get();
    // Choosing the scene that is already active succeeds without an event.
    if (previous == scene) return true;
    // Set before the event, so listeners that ask for the active scene get the new one.
    active_ = scene;
    activeSceneChanged.Invoke(previous, scene);
    return true;
}

Scene* SceneManager::GetSceneAt(int index) const {
    if (index < 0 || index >= static_cast<int>(scenes_.size())) return nullptr;
    return scenes_[index].get();
}

Scene* SceneManager::GetSceneByName(const std::string& name) const {
    for (const auto& s : scenes_)
        if (s->name_ == name) return s.get();
    return nullptr;
}

Scene* SceneManager::GetSceneByBuildIndex(int buildIndex) const {
    for (const auto& s : scenes_)
        if (s->buildIndex_ == buildIndex) return s.get();
    return nullptr;
}

std::vector<Scene*> SceneManager::AllScenes() const {
    std::vector<Scene*> out;
    out.reserve(scenes_.size() + 1);
    for (const auto& s : scenes_) out.push_back(s.get());
    // The persistent scene is added by hand because it is not in `scenes_`; the dormant one is
    // left out.
    out.push_back(persistent_.get());
    return out;
}

void SceneManager::MoveGameObjectToScene(GameObject* object, Scene* scene) {
    if (!object || !scene) return;
    // Scenes own only roots, so a child cannot move alone: its whole tree goes.
    GameObject* root = object->GetTransform()->Root()->GetGameObject();
    if (root != object)
        Log::Warning("'{}' is not a root object; its root '{}' moves instead", object->name, root->name);
    Scene* from = root->scene_;
    if (from == scene) return;
    auto& list = from->roots_;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == root; });
    if (it == list.end()) return;
    // Ownership is taken out before the erase, which would otherwise destroy the object.
    std::unique_ptr<GameObject> owned = std::move(*it);
    list.erase(it);
    root->SetScene(scene);
    scene->roots_.push_back(std::move(owned));
    // Comes last, when the root already belongs to the new scene and is in its list.
    engine_.RefreshActivation(root);
}

void SceneManager::DontDestroyOnLoad(GameObject* object) {
    MoveGameObjectToScene(object, persistent_.get());
}

// Only queues: the work starts at the next ProcessPending, and the caller shares the operation to
// follow its progress.
std::shared_ptr<AsyncOperation> SceneManager::Enqueue(std::shared_ptr<AsyncOperation> op) {
    pending_.push_back(op);
    return op;
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& name, LoadSceneMode mode) {
    auto op = std::make_shared<AsyncOperation>();
    op->kind_ = AsyncOperation::Kind::Load;
    op->sceneName_ = name;
    op->mode_ = mode;
    const int index = provider_ ? provider_->IndexOf(name) : -1;
    // An unknown scene gives an operation that is already done and carries the error. It never
    // enters the queue, so ProcessPending does not invoke `completed` for it.
    if (index < 0) {
        op->error_ = "scene '" + name + "' is not in the build list";
        op->done_ = true;
        Log::Error("Scene load failed: {}", op->error_);
        return op;
    }
    op->buildIndex_ = index;
    return Enqueue(op);
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(int buildIndex, LoadSceneMode mode) {
    const std::string name = provider_ ? provider_->NameAt(buildIndex) : std::string();
    // An empty name stands for both a missing provider and an index out of range.
    if (name.empty()) {
        auto op = std::make_shared<AsyncOperation>();
        op->error_ = "no scene at build index " + std::to_string(buildIndex);
        op->done_ = true;
        Log::Error("Scene load failed: {}", op->error_);
        return op;
    }
    return LoadSceneAsync(name, mode);
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(Scene* scene) {
    auto op = std::make_shared<AsyncOperation>();
    op->kind_ = AsyncOperation::Kind::Unload;
    op->scene_ = scene;
    if (!scene || scene->persistent_) {
        op->error_ = "that scene cannot be unloaded";
        op->done_ = true;
        return op;
    }
    return Enqueue(op);
}

void SceneManager::ProcessPending() {
    // Loads complete in request order; one waiting for activation holds back those behind it.
    while (!pending_.empty()) {
        // This copy keeps the operation alive for `completed` after it leaves the queue. The loop
        // then looks at the queue again, so a load requested by a listener can start in the same
        // call.
        std::shared_ptr<AsyncOperation> op = pending_.front();
        if (!Advance(*op)) break;
        pending_.erase(pending_.begin());
        op->completed.Invoke(op.get());
    }
}

// Returns true when the operation is finished, failed loads included. A load is built once; while
// `allowSceneActivation` is false it stays at progress 0.9, and later calls skip straight to that
// test.
bool SceneManager::Advance(AsyncOperation& op) {
    if (op.kind_ == AsyncOperation::Kind::Unload) {
        // A scene that is already gone by its turn reads null, and the unload still counts as
        // done.
        if (Scene* s = op.scene_.Get()) Unload(s);
        op.progress_ = 1;
        op.done_ = true;
        return true;
    }
    if (!op.built_) {
        op.staged_.reset(new Scene(op.sceneName_, op.buildIndex_));
        std::string error;
        bool ok = false;
        try {
            ok = provider_->Build(op.sceneName_, *op.staged_, error);
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (!ok) {
            // Whatever was created goes with the staged scene; nothing of it ever woke up.
            for (const auto& root : op.staged_->GetRootGameObjects()) engine_.DestroyGameObjectNow(root);
            op.staged_.reset();
            op.error_ = "scene '" + op.sceneName_ + "': " + error;
            op.done_ = true;
            Log::Error("Scene load failed: {}", op.error_);
            return true;
        }
        op.built_ = true;
        op.progress_ = 0.9f;
    }
    if (!op.allowSceneActivation) return false;
    Activate(op);
    return true;
}

void SceneManager::Activate(AsyncOperation& op) {
    if (op.mode_ == LoadSceneMode::Single) {
        std::vector<Scene*> old;
        // Copied first, because Unload erases from `scenes_`. The staged scene is not in that list
        // yet, so it survives, and the old scenes stay loaded until this moment.
        for (const auto& s : scenes_) old.push_back(s.get());
        for (Scene* s : old) Unload(s);
    }
    scenes_.push_back(std::move(op.staged_));
    Scene* scene = scenes_.back().get();
    scene->loaded_ = true;
    // Done before the roots are refreshed, so code run by that already sees this scene as the
    // active one.
    if (op.mode_ == LoadSceneMode::Single || !active_) SetActiveScene(scene);
    scene->activated_ = true;
    // Refreshing one root may move another to a different scene, for example with
    // DontDestroyOnLoad; the scene test skips those.
    for (GameObject* root : scene->GetRootGameObjects())
        if (root->scene_ == scene) engine_.RefreshActivation(root);
    op.scene_ = scene;
    op.progress_ = 1;
    op.done_ = true;
    // Fires once the operation reads as done, and before its own `completed`, which ProcessPending
    // invokes afterwards.
    sceneLoaded.Invoke(scene, op.mode_);
}

void SceneManager::Unload(Scene* scene) {
    auto it = std::find_if(scenes_.begin(), scenes_.end(), [&](const auto& p) { return p.get() == scene; });
    // A scene outside the list, such as the persistent one, is left alone.
    if (it == scenes_.end()) return;
    for (GameObject* root : scene->GetRootGameObjects()) engine_.DestroyGameObjectNow(root, true);
    // Cleared before the event, so a listener cannot make the dying scene active again.
    scene->loaded_ = false;
    sceneUnloaded.Invoke(scene);
    // Find again: listeners may have loaded or created scenes.
    it = std::find_if(scenes_.begin(), scenes_.end(), [&](const auto& p) { return p.get() == scene; });
    // Holds the scene until the function returns, so `active_` can still resolve to it in the test
    // below.
    std::unique_ptr<Scene> owned = std::move(*it);
    scenes_.erase(it);
    if (active_.Get() == scene) {
        // With `active_` cleared first, activeSceneChanged reports null as the previous scene. The
        // scene at the front of the list takes over, or none if the list is empty.
        active_ = nullptr;
        if (!scenes_.empty()) SetActiveScene(scenes_.front().get());
    }
}

void SceneManager::UnloadEverything() {
    // Dropping the queue first means no waiting load is carried out later. Listed scenes then go
    // from last to first, and the persistent and dormant scenes lose their objects after them.
    pending_.clear();
    while (!scenes_.empty()) Unload(scenes_.back().get());
    for (GameObject* root : persistent_->GetRootGameObjects()) engine_.DestroyGameObjectNow(root);
    for (GameObject* root : dormant_->GetRootGameObjects()) engine_.DestroyGameObjectNow(root);
}

}  // namespace kl
