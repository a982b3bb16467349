#pragma once
/// Scenes and the scene manager: several scenes loaded at once, one active, plus the persistent
/// scene for objects that survive scene loads. Loads are carried out at the frame's loading stage.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Events.h"
#include "platform/core/Object.h"

namespace kl {

class GameObject;
class Engine;

enum class LoadSceneMode { Single, Additive };

class Scene final : public Object {
public:
    const std::string& GetName() const { return name_; }
    std::string_view Name() const override { return name_; }
    int BuildIndex() const { return buildIndex_; }
    bool IsLoaded() const { return loaded_; }
    bool IsPersistent() const { return persistent_; }
    int RootCount() const { return static_cast<int>(roots_.size()); }
    std::vector<GameObject*> GetRootGameObjects() const;
    const std::vector<std::unique_ptr<GameObject>>& Roots() const { return roots_; }

private:
    friend class SceneManager;
    friend class GameObject;
    friend class Transform;
    friend class Engine;
    Scene(std::string name, int buildIndex) : name_(std::move(name)), buildIndex_(buildIndex) {}

    std::string name_;
    int buildIndex_ = -1;
    bool loaded_ = false;
    bool activated_ = false;  // objects of a scene being built stay asleep until it activates
    bool persistent_ = false;
    std::vector<std::unique_ptr<GameObject>> roots_;
};

/// Progress of a scene load or unload.
class AsyncOperation {
public:
    float Progress() const { return progress_; }
    bool IsDone() const { return done_; }
    bool Succeeded() const { return done_ && error_.empty(); }
    const std::string& Error() const { return error_; }
    /// While false, a finished load waits at 0.9 without activating.
    bool allowSceneActivation = true;
    int priority = 0;
    Scene* GetScene() const { return scene_.Get(); }
    Delegate<AsyncOperation*> completed;

private:
    friend class SceneManager;
    enum class Kind { Load, Unload } kind_ = Kind::Load;
    std::string sceneName_;
    int buildIndex_ = -1;
    LoadSceneMode mode_ = LoadSceneMode::Single;
    Ref<Scene> scene_;
    std::unique_ptr<Scene> staged_;
    float progress_ = 0;
    bool built_ = false;
    bool done_ = false;
    std::string error_;
};

/// Where scenes come from: the build list and a way to fill a scene with its objects.
class SceneProvider {
public:
    virtual ~SceneProvider() = default;
    virtual int SceneCountInBuildList() const = 0;
    /// Name of the scene at a build index, or "" when there is none.
    virtual std::string NameAt(int buildIndex) const = 0;
    /// Build index of a scene name, or -1.
    virtual int IndexOf(const std::string& name) const = 0;
    /// Creates the scene's objects in `scene` (use GameObject::Create(name, &scene)). On failure
    /// returns false with a message; whatever was created is discarded.
    virtual bool Build(const std::string& name, Scene& scene, std::string& error) = 0;
};

/// Scenes made by code, listed in the order they are added (tests, tools, the sandbox).
class CodeSceneProvider final : public SceneProvider {
public:
    using Builder = std::function<void(Scene&)>;
    void Add(std::string name, Builder builder);
    int SceneCountInBuildList() const override { return static_cast<int>(scenes_.size()); }
    std::string NameAt(int buildIndex) const override;
    int IndexOf(const std::string& name) const override;
    bool Build(const std::string& name, Scene& scene, std::string& error) override;

private:
    std::vector<std::pair<std::string, Builder>> scenes_;
};

class SceneManager {
public:
    explicit SceneManager(Engine& engine);
    ~SceneManager();

    static SceneManager& Current();

    /// A new empty scene, loaded at once (additively).
    Scene* CreateScene(std::string name, int buildIndex = -1);
    Scene* GetActiveScene() const { return active_.Get(); }
    bool SetActiveScene(Scene* scene);
    int SceneCount() const { return static_cast<int>(scenes_.size()); }
    Scene* GetSceneAt(int index) const;
    Scene* GetSceneByName(const std::string& name) const;
    Scene* GetSceneByBuildIndex(int buildIndex) const;
    Scene* PersistentScene() const { return persistent_.get(); }
    /// Objects that must not wake: loaded templates and copies being filled in. Never activated,
    /// never listed among the loaded scenes; its objects wake only when moved elsewhere.
    Scene* DormantScene() const { return dormant_.get(); }
    /// Every loaded scene, the persistent one last.
    std::vector<Scene*> AllScenes() const;

    /// Moves the object's root to the persistent scene, so it survives later scene loads.
    void DontDestroyOnLoad(GameObject* object);
    void MoveGameObjectToScene(GameObject* object, Scene* scene);

    std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name,
                                                   LoadSceneMode mode = LoadSceneMode::Single);
    std::shared_ptr<AsyncOperation> LoadSceneAsync(int buildIndex,
                                                   LoadSceneMode mode = LoadSceneMode::Single);
    void LoadScene(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single) {
        LoadSceneAsync(name, mode);
    }
    void LoadScene(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single) {
        LoadSceneAsync(buildIndex, mode);
    }
    std::shared_ptr<AsyncOperation> UnloadSceneAsync(Scene* scene);

    void SetProvider(std::shared_ptr<SceneProvider> provider) { provider_ = std::move(provider); }
    SceneProvider* Provider() const { return provider_.get(); }

    Delegate<Scene*, LoadSceneMode> sceneLoaded;
    Delegate<Scene*> sceneUnloaded;
    Delegate<Scene*, Scene*> activeSceneChanged;

    /// The frame's loading stage: builds requested scenes, activates those allowed, unloads.
    void ProcessPending();
    bool HasPending() const { return !pending_.empty(); }
    /// Destroys every scene (engine shutdown).
    void UnloadEverything();

private:
    std::shared_ptr<AsyncOperation> Enqueue(std::shared_ptr<AsyncOperation> op);
    bool Advance(AsyncOperation& op);
    void Activate(AsyncOperation& op);
    void Unload(Scene* scene);

    Engine& engine_;
    std::shared_ptr<SceneProvider> provider_;
    std::vector<std::unique_ptr<Scene>> scenes_;
    std::unique_ptr<Scene> persistent_;
    std::unique_ptr<Scene> dormant_;
    Ref<Scene> active_;
    std::vector<std::shared_ptr<AsyncOperation>> pending_;
};

}  // namespace kl
