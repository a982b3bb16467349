#pragma once
/// The asset-loading system: prefabs, data assets and scenes loaded by content path in the
/// background. A worker thread reads and prepares documents; objects are made on the main thread
/// in the frame's scene-loading stage, where handles also report and completion callbacks run.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/assets/Document.h"
#include "platform/assets/SceneBuilder.h"
#include "platform/core/Engine.h"

namespace kl {

enum class AsyncOperationStatus { None, Succeeded, Failed };

class AssetSystem;
class JsonSceneProvider;
struct LoadState;

/// Pure work handed to the loader's worker: it reads only what it was given and touches no engine
/// object, so its result is the same whichever thread runs it and whenever. Shared by the asker and
/// the worker; a task nobody waits for is simply dropped with its result.
class WorkTask {
public:
    explicit WorkTask(std::function<void()> work) : work_(std::move(work)) {}
    WorkTask(const WorkTask&) = delete;
    WorkTask& operator=(const WorkTask&) = delete;

    /// Returns once the work has ended; work the worker has not begun runs here instead. True when
    /// it ran to the end (false when it threw).
    bool Wait();
    bool IsDone() const;

private:
    friend class AssetSystem;
    enum class Stage { Queued, Running, Done };
    /// Runs the work unless another thread has taken it.
    void RunIfQueued();

    mutable std::mutex mutex_;
    std::condition_variable done_;
    Stage stage_ = Stage::Queued;
    bool failed_ = false;
    std::function<void()> work_;
};

/// A load in flight or done. Copies share the same load. All calls are main-thread calls.
class LoadHandle {
public:
    LoadHandle() = default;

    /// Refers to a load that has not been released.
    bool IsValid() const;
    bool IsDone() const;
    AsyncOperationStatus Status() const;
    /// 0..1; a scene waiting for activation on demand reads 1 (it is loaded).
    float PercentComplete() const;
    /// Why the load failed ("" otherwise).
    const std::string& Error() const;

    /// The loaded object: a prefab (a dormant template to Instantiate) or a data asset.
    Object* Result() const;
    template <typename T>
    T* ResultAs() const {
        return dynamic_cast<T*>(Result());
    }
    /// Scene loads: the scene once activated, else null.
    Scene* GetScene() const;
    /// Scene loads: lets a loaded scene activate; the operation finishes when it has.
    std::shared_ptr<AsyncOperation> ActivateAsync() const;
    /// A background load is built a few steps a frame (AssetSystem::SetBackgroundBuildBudget):
    /// for a scene loaded ahead while play goes on, so that no frame carries its building. Turn
    /// it off once something waits for the load.
    void SetBackground(bool background) const;
    /// Called on the main thread once the load is done (next scene-loading stage if already done).
    void OnCompleted(std::function<void(const LoadHandle&)> callback) const;

    friend bool operator==(const LoadHandle& a, const LoadHandle& b) { return a.state_ == b.state_; }

private:
    friend class AssetSystem;
    explicit LoadHandle(std::shared_ptr<LoadState> s) : state_(std::move(s)) {}
    std::shared_ptr<LoadState> state_;
};

class AssetSystem final : public EngineSystem {
public:
    explicit AssetSystem(Engine& engine);
    ~AssetSystem() override;

    static AssetSystem& Current() { return Engine::Current().GetSystem<AssetSystem>(); }

    /// Loads a prefab or data asset by content path; higher priorities are prepared first.
    LoadHandle LoadAssetAsync(const std::string& contentPath, int priority = 0);
    /// Loads a scene of the build list by name or content path. Without activateOnLoad the handle
    /// completes once the scene is built, and ActivateAsync lets it in.
    LoadHandle LoadSceneAsync(const std::string& scene, LoadSceneMode mode = LoadSceneMode::Single,
                              bool activateOnLoad = true, int priority = 0);
    /// Drops the handle's hold on its asset (an asset no handle holds is destroyed, unless
    /// Resources or a field reference also loaded it). The handle reads invalid afterwards.
    void Release(LoadHandle& handle);
    /// Unloads an activated scene of a scene handle, then releases the handle.
    std::shared_ptr<AsyncOperation> UnloadSceneAsync(LoadHandle& handle);

    /// Loads now, on this thread (cached: the same path gives the same object). Null with the
    /// reason when it cannot; assets loaded so are kept for the engine's life.
    Object* LoadNow(const std::string& contentPath, std::string& error);
    Object* LoadNow(const std::string& contentPath, Diagnostics& diag);
    /// Keeps an object made in memory under a content path (defaults of a missing settings asset).
    Object* Adopt(const std::string& contentPath, std::unique_ptr<Object> object);

    /// Reads content/build.json and serves its scenes to the scene manager. False with the reasons.
    bool InstallSceneProvider(Diagnostics& diag);
    JsonSceneProvider* SceneProvider() const { return provider_.get(); }

    /// With waiting on (the default for headless runs), each scene-loading stage waits for the
    /// worker to finish what was asked before it, so loads take the same frames on every run.
    void SetWaitForWorker(bool wait) { waitForWorker_ = wait; }
    /// Steps of scene building per frame (a step makes one object or fills its fields).
    void SetBuildBudget(size_t steps) { buildBudget_ = steps ? steps : 1; }
    /// The same for background loads: a small share of a frame of play.
    void SetBackgroundBuildBudget(size_t steps) { backgroundBuildBudget_ = steps ? steps : 1; }
    /// The scene-loading stage: finishes prepared loads, updates handles, runs callbacks.
    void Poll();
    /// Loads not yet done.
    size_t PendingCount() const { return active_.size(); }

    /// Queues pure work for the worker, ahead of document loads (it is asked for when a scene's
    /// objects are ready, to be used as they wake). Wait on the task where its result is used.
    std::shared_ptr<WorkTask> RunOnWorker(std::function<void()> work);

private:
    /// A background scene built and not yet let in.
    bool HoldsSceneAhead();
    friend class LoadHandle;
    struct CacheEntry {
        std::unique_ptr<Object> owned;  // data assets
        Ref<GameObject> prefab;         // templates live in the dormant scene
        int handleUses = 0;
        bool pinned = false;
        Object* Get() const { return owned ? owned.get() : static_cast<Object*>(prefab.Get()); }
    };

    LoadHandle Start(std::shared_ptr<LoadState> state);
    void WorkerLoop();
    void Finish(LoadState& state);
    void Complete(LoadState& state, Object* result, std::string error);
    Object* MakeAsset(const std::string& path, const Json* document, const PreparedTree* tree,
                      Diagnostics& diag);
    Object* MakeData(const std::string& path, const Json& document, Diagnostics& diag);
    void Forget(const std::string& path);

    Engine& engine_;
    StageHookId hook_ = 0;
    std::shared_ptr<JsonSceneProvider> provider_;
    std::unordered_map<std::string, CacheEntry> cache_;
    std::vector<std::string> loadingNow_;  // LoadNow's chain, to refuse reference cycles
    std::vector<std::shared_ptr<LoadState>> active_;
    std::vector<std::shared_ptr<LoadState>> callbacksDue_;
    bool waitForWorker_;
    size_t buildBudget_ = 1000;
    size_t backgroundBuildBudget_ = 32;
    std::vector<std::weak_ptr<LoadState>> heldAhead_;

    // Shared with the worker.
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::vector<std::shared_ptr<LoadState>> queue_;
    std::vector<std::shared_ptr<WorkTask>> tasks_;  // in the order asked
    size_t busy_ = 0;                               // loads being prepared
    bool stop_ = false;
    uint64_t sequence_ = 0;
    std::thread worker_;
};

/// Scenes from content/build.json: `{"format": 1, "scenes": ["scenes/boot.json", …]}`, build index
/// by position, each named by its file's stem.
class JsonSceneProvider final : public SceneProvider {
public:
    /// The name the build list's first scene must have; empty (the default) accepts any. The
    /// application sets it: the engine knows no scene names of its own.
    static void RequireFirstScene(std::string name);
    static const std::string& RequiredFirstScene();

    bool Load(Diagnostics& diag);
    int SceneCountInBuildList() const override { return static_cast<int>(scenes_.size()); }
    std::string NameAt(int buildIndex) const override;
    int IndexOf(const std::string& name) const override;
    /// Build index of a scene name or content path, or -1.
    int Lookup(const std::string& nameOrPath) const;
    const std::string& PathAt(int buildIndex) const { return scenes_[size_t(buildIndex)].second; }
    bool Build(const std::string& name, Scene& scene, std::string& error) override;

    /// Objects built in the background for a scene; its next build takes them instead of the file.
    void StashBuilt(const std::string& name, std::vector<Ref<GameObject>> roots) {
        stashed_[name] = std::move(roots);
    }
    AssetLoader loader;

private:
    std::vector<std::pair<std::string, std::string>> scenes_;  // name, content path
    std::unordered_map<std::string, std::vector<Ref<GameObject>>> stashed_;
};

/// Assets under content/resources/, by resource path without extension ("Settings/AdSettings").
namespace Resources {
/// The asset, or null when there is none (a broken one is logged and reads null too).
Object* Load(std::string_view resourcePath);
template <typename T>
T* Load(std::string_view resourcePath) {
    Object* o = Load(resourcePath);
    T* t = dynamic_cast<T*>(o);
    if (o && !t) Log::Error("Resources: '{}' is not a {}", resourcePath, TypeNameOf(typeid(T)));
    return t;
}
/// The asset, or when it is missing an in-memory T with its constructor defaults; either way the
/// same object for every caller.
template <typename T>
requires std::is_base_of_v<Asset, T> T* LoadOrDefault(std::string_view resourcePath) {
    if (T* t = Load<T>(resourcePath)) return t;
    std::string path = "resources/" + std::string(resourcePath) + ".json";
    return dynamic_cast<T*>(AssetSystem::Current().Adopt(path, std::make_unique<T>()));
}
}  // namespace Resources

}  // namespace kl
