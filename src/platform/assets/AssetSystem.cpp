/*
 * Loads scenes, prefabs and data assets from JSON content. A worker thread reads and prepares the
 * documents, and the main thread turns them into objects in Poll, at the SceneLoading stage. A
 * load is one shared LoadState that goes from queue_ through the worker to Finish and Complete,
 * and its callbacks run at the end of a Poll. Built scenes are stashed with JsonSceneProvider,
 * whose Build hands them to the engine; assets stay in cache_ while pinned or used by handles.
 * LoadNow does the whole job on the calling thread. mutex_ guards the queues, the busy count and
 * the worker's results.
 */
#include "platform/assets/AssetSystem.h"

#include <algorithm>
#include <filesystem>

#include "platform/assets/ContentPath.h"
#include "platform/assets/CopyStock.h"
#include "platform/core/Application.h"

namespace kl {

// One load, shared by its handles and the system's lists. The request fields are filled in before
// the state is queued; after that, the groups below say which thread may touch what.
struct LoadState {
    enum class Kind { Object, Scene } kind = Kind::Object;
    std::string path;
    std::string sceneName;
    LoadSceneMode mode = LoadSceneMode::Single;
    bool activateOnLoad = true;
    int priority = 0;
    uint64_t sequence = 0;
    AssetSystem* owner = nullptr;

    // Written by the worker, read by the main thread once `prepared` is set (under the mutex).
    std::shared_ptr<const Json> document;
    std::shared_ptr<PreparedTree> tree;
    Diagnostics diag;
    bool prepared = false;

    // Main thread only.
    AsyncOperationStatus status = AsyncOperationStatus::None;
    bool done = false;
    // Set by Release. A load still on its way is not cancelled; Finish looks at this flag when the
    // asset arrives.
    bool released = false;
    // True while this load is counted in the cache entry's handleUses, so that Release gives the
    // count back once only.
    bool holdsUse = false;
    // Selects the background build budget, and lets the copy stock refill while the built scene
    // waits for activation.
    bool background = false;
    float progress = 0;
    std::string error;
    Ref<Object> result;
    // Set once the scene is built and stashed; from then on Poll follows this operation instead of
    // calling Finish.
    std::shared_ptr<AsyncOperation> sceneOp;
    std::unique_ptr<TreeBuild> build;  // a scene's objects, made a slice per frame
    std::vector<std::function<void(const LoadHandle&)>> callbacks;
};

// ---- handle ---------------------------------------------------------------------------------------

bool LoadHandle::IsValid() const {
    return state_ && !state_->released;
}
bool LoadHandle::IsDone() const {
    return state_ && state_->done;
}
AsyncOperationStatus LoadHandle::Status() const {
    return state_ ? state_->status : AsyncOperationStatus::None;
}
float LoadHandle::PercentComplete() const {
    return state_ ? state_->progress : 0.0f;
}
const std::string& LoadHandle::Error() const {
    static const std::string none;
    return state_ ? state_->error : none;
}
Object* LoadHandle::Result() const {
    // A released handle yields null even if the object is still cached for other users.
    return IsValid() ? state_->result.Resolve() : nullptr;
}
Scene* LoadHandle::GetScene() const {
    return IsValid() && state_->sceneOp ? state_->sceneOp->GetScene() : nullptr;
}

std::shared_ptr<AsyncOperation> LoadHandle::ActivateAsync() const {
    if (!IsValid() || !state_->sceneOp) {
        // The caller still gets a non-null operation, but one tied to no scene.
        auto op = std::make_shared<AsyncOperation>();
        Log::Error("ActivateAsync: the handle holds no loaded scene");
        return op;
    }
    state_->sceneOp->allowSceneActivation = true;
    return state_->sceneOp;
}

void LoadHandle::SetBackground(bool background) const {
    if (state_) state_->background = background;
}

void LoadHandle::OnCompleted(std::function<void(const LoadHandle&)> callback) const {
    if (!state_ || !callback) return;
    state_->callbacks.push_back(std::move(callback));
    // The load has already completed, so it is queued again for its late callback, which runs in a
    // Poll and not inside this call.
    if (state_->done && state_->owner) state_->owner->callbacksDue_.push_back(state_);
}

// ---- worker tasks ---------------------------------------------------------------------------------

void WorkTask::RunIfQueued() {
    {
        // The step from Queued to Running is taken under the lock, so the worker and a waiting
        // thread can never both run the work.
        std::lock_guard lock(mutex_);
        if (stage_ != Stage::Queued) return;
        stage_ = Stage::Running;
    }
    bool failed = false;
    try {
        // Runs without the lock, so IsDone can answer meanwhile.
        work_();
    } catch (...) {
        // An exception leaving the worker's thread function would end the program, so it becomes a
        // flag that Wait reports.
        failed = true;
    }
    {
        std::lock_guard lock(mutex_);
        work_ = nullptr;  // what it captured goes now, not with the last holder
        failed_ = failed;
        stage_ = Stage::Done;
    }
    done_.notify_all();
}

// If the worker has not started the task, the caller runs it here and now; otherwise it blocks
// until the worker is through. Returns false when the work threw.
bool WorkTask::Wait() {
    RunIfQueued();
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return stage_ == Stage::Done; });
    return !failed_;
}

bool WorkTask::IsDone() const {
    std::lock_guard lock(mutex_);
    return stage_ == Stage::Done;
}

// The task is shared between the queue and the asker. If the asker's Wait gets to it first, the
// worker later finds it no longer queued and passes over it.
std::shared_ptr<WorkTask> AssetSystem::RunOnWorker(std::function<void()> work) {
    auto task = std::make_shared<WorkTask>(std::move(work));
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(task);
    }
    wake_.notify_one();
    return task;
}

// ---- system ---------------------------------------------------------------------------------------

AssetSystem::AssetSystem(Engine& engine) : engine_(engine), waitForWorker_(Application::IsHeadless()) {
    hook_ = engine_.AddStageHook(FrameStage::SceneLoading, [this] { Poll(); });
    // Started in the constructor's body, when the members the loop uses have been constructed.
    worker_ = std::thread([this] { WorkerLoop(); });
}

AssetSystem::~AssetSystem() {
    {
        // Set under the mutex so that the worker cannot check stop_, miss the change and then
        // sleep through the notification.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // Waits for the job or task in hand; whatever is still queued is dropped unrun.
    worker_.join();
    engine_.RemoveStageHook(hook_);
    // Prefab entries only refer to their game object, so it is destroyed by hand; owned assets go
    // with the cache itself.
    for (auto& [path, entry] : cache_)
        if (GameObject* go = entry.prefab.Get()) DestroyImmediate(go);
}

void AssetSystem::WorkerLoop() {
    for (;;) {
        std::shared_ptr<LoadState> job;
        std::shared_ptr<WorkTask> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !queue_.empty() || !tasks_.empty(); });
            if (stop_) return;
            // Tasks go ahead of loads, whatever the loads' priority.
            if (!tasks_.empty()) {
                task = std::move(tasks_.front());
                tasks_.erase(tasks_.begin());
            } else {
                // Highest priority first, then in request order.
                auto it = std::max_element(queue_.begin(), queue_.end(), [](const auto& a, const auto& b) {
                    // max_element takes the greatest, so at equal priority the smaller sequence
                    // must count as greater: of requests 3 and 5, number 3 is taken.
                    return a->priority != b->priority ? a->priority < b->priority : a->sequence > b->sequence;
                });
                job = *it;
                queue_.erase(it);
                // Raised under the same lock that empties the queue; otherwise a waiting Poll
                // could see no queue and no busy worker while this job is still in hand.
                ++busy_;
            }
        }
        if (task) {
            // Tasks do not count as busy: a headless frame waits for loads only (a task's asker
            // waits for it where the result is used).
            task->RunIfQueued();
            continue;
        }
        // The results are gathered in locals and the lock is not held during reading, so the main
        // thread can go on queueing loads.
        Diagnostics diag;
        std::shared_ptr<const Json> document;
        std::shared_ptr<PreparedTree> tree;
        try {
            document = LoadDocument(job->path, diag);
            // A scene is always prepared as a tree, an asset only if it has "objects", which makes
            // it a prefab. A data asset keeps just its document.
            if (document && (job->kind == LoadState::Kind::Scene || document->contains("objects")))
                tree = PrepareDocument(job->path, diag, document);
        } catch (const std::exception& e) {
            diag.Add(job->path, "", std::string("could not be read: ") + e.what());
        }
        {
            // The results and `prepared` change under one lock, so a main thread that sees the
            // flag also sees the finished results.
            std::lock_guard lock(mutex_);
            job->document = std::move(document);
            job->tree = std::move(tree);
            job->diag = std::move(diag);
            job->prepared = true;
            --busy_;
        }
        idle_.notify_all();
    }
}

LoadHandle AssetSystem::Start(std::shared_ptr<LoadState> state) {
    state->owner = this;
    // Must come before any Complete, which looks the state up in active_ to queue its callbacks.
    active_.push_back(state);
    std::string error;
    if (!Content::CheckPath(state->path, error)) {
        // A bad path never reaches the worker. The caller still gets a handle, already failed, and
        // callbacks it adds now run in the next Poll.
        Complete(*state, nullptr, error);
        return LoadHandle(state);
    }
    {
        std::lock_guard lock(mutex_);
        // Numbered under the lock in request order; the worker uses it to break ties in priority.
        state->sequence = ++sequence_;
        queue_.push_back(state);
    }
    wake_.notify_one();
    return LoadHandle(state);
}

LoadHandle AssetSystem::LoadAssetAsync(const std::string& contentPath, int priority) {
    auto state = std::make_shared<LoadState>();
    state->path = contentPath;
    state->priority = priority;
    // Already loaded: the same object, reported at the next stage like any load.
    if (auto it = cache_.find(contentPath); it != cache_.end() && it->second.Get()) {
        state->owner = this;
        // The worker never sees this state, so the flag needs no lock. Finish will find the object
        // in the cache and count the use.
        state->prepared = true;
        active_.push_back(state);
        return LoadHandle(state);
    }
    return Start(state);
}

LoadHandle AssetSystem::LoadSceneAsync(const std::string& scene, LoadSceneMode mode, bool activateOnLoad,
                                       int priority) {
    auto state = std::make_shared<LoadState>();
    state->kind = LoadState::Kind::Scene;
    state->mode = mode;
    state->activateOnLoad = activateOnLoad;
    state->priority = priority;
    // Accepts a scene's name or its content path; -1 stands for an unknown scene as well as for a
    // missing build list.
    const int index = provider_ ? provider_->Lookup(scene) : -1;
    if (index < 0) {
        state->path = scene;
        state->owner = this;
        active_.push_back(state);
        Complete(*state, nullptr,
                 provider_ ? "scene '" + scene + "' is not in build.json"
                           : "no build list installed (InstallSceneProvider)");
        return LoadHandle(state);
    }
    state->sceneName = provider_->NameAt(index);
    state->path = provider_->PathAt(index);
    return Start(state);
}

// Ends a load: an empty error means success, any other text means failure. The state must still be
// in active_, because the search there finds the shared pointer that callbacksDue_ needs.
void AssetSystem::Complete(LoadState& state, Object* result, std::string error) {
    state.done = true;
    state.error = std::move(error);
    state.status = state.error.empty() ? AsyncOperationStatus::Succeeded : AsyncOperationStatus::Failed;
    state.progress = 1;
    state.result = result;
    if (!state.error.empty()) Log::Error("Load of '{}' failed: {}", state.path, state.error);
    for (const auto& s : active_)
        if (s.get() == &state) callbacksDue_.push_back(s);
}

bool AssetSystem::HoldsSceneAhead() {
    // Drops the loads that no longer wait: those gone, released, allowed to activate or already
    // activated. The weak pointers keep no load alive just for this check.
    std::erase_if(heldAhead_, [](const std::weak_ptr<LoadState>& w) {
        const std::shared_ptr<LoadState> s = w.lock();
        return !s || s->released || !s->sceneOp || s->sceneOp->allowSceneActivation || s->sceneOp->IsDone();
    });
    return !heldAhead_.empty();
}

void AssetSystem::Poll() {
    if (waitForWorker_) {
        std::unique_lock lock(mutex_);
        // In headless runs the frame stops until the worker has finished all queued loads, so what
        // was requested before this stage is ready in it, however slow the disk.
        idle_.wait(lock, [this] { return queue_.empty() && busy_ == 0; });
    }
    // Walk a snapshot: callbacks and finishing may start new loads.
    std::vector<std::shared_ptr<LoadState>> snapshot = active_;
    for (const auto& state : snapshot) {
        // A load that failed at its start is done already and only waits to be removed and to have
        // its callbacks run.
        if (state->done) continue;
        bool prepared;
        {
            // Taking the lock here is what makes the worker's other results visible to this
            // thread.
            std::lock_guard lock(mutex_);
            prepared = state->prepared;
        }
        if (!prepared) continue;
        // For a scene Finish is called again on each Poll until the build is complete and sceneOp
        // is set; an asset is settled in one call.
        if (!state->sceneOp) {
            state->progress = std::max(state->progress, 0.5f);
            Finish(*state);
        }
        // The operation's share of the bar runs from 0.85 to 1, with its own 0.9 as the full mark:
        // a Progress of 0.45 shows as 0.925.
        if (AsyncOperation* op = state->sceneOp.get(); op && !state->done) {
            if (op->IsDone())
                Complete(*state, nullptr, op->Succeeded() ? std::string() : op->Error());
            else if (op->Progress() >= 0.9f) {
                Complete(*state, nullptr, {});  // built; waits for ActivateAsync
                if (state->background) heldAhead_.push_back(state);
            } else
                state->progress = 0.85f + 0.15f * op->Progress() / 0.9f;
        }
    }
    // Removed only after the walk, since Complete searches active_. Handles keep a finished state
    // alive.
    std::erase_if(active_, [](const auto& s) { return s->done; });
    // While a background scene waits built for its activation (the level end's frames, after the
    // next level is built), the copy stock makes one copy a frame.
    if (HoldsSceneAhead()) engine_.GetSystem<CopyStock>().Refill(1);
    std::vector<std::shared_ptr<LoadState>> due;
    // Swapped out first, so loads that complete during a callback go on a fresh list and report in
    // the next Poll.
    due.swap(callbacksDue_);
    for (const auto& state : due) {
        // A state can be listed twice, once by Complete and once by OnCompleted. The first visit
        // takes the callbacks away, so none runs twice.
        auto callbacks = std::move(state->callbacks);
        state->callbacks.clear();
        for (auto& cb : callbacks) {
            // Caught one by one, so that a throwing callback does not keep the others from
            // running.
            try {
                cb(LoadHandle(state));
            } catch (const std::exception& e) {
                Log::Error("Load callback of '{}' failed: {}", state->path, e.what());
            }
        }
    }
}

// The main thread's half of a load, run once the worker's results are in. A scene may return
// unfinished and be called again; an asset completes in this call.
void AssetSystem::Finish(LoadState& state) {
    if (state.kind == LoadState::Kind::Scene) {
        if (!state.diag.Empty() || !state.tree) {
            Complete(state, nullptr, state.diag.Summary());
            return;
        }
        if (!state.build)
            state.build = std::make_unique<TreeBuild>(state.tree, state.diag, provider_->loader);
        // One slice per Poll within the budget. The build lives in the state, so the next call
        // goes on where this one stopped.
        if (!state.build->Step(state.background ? backgroundBuildBudget_ : buildBudget_)) {
            // Building fills the bar from 0.5 to 0.85: a half-built scene shows 0.675.
            state.progress = 0.5f + 0.35f * state.build->Progress();
            return;
        }
        if (!state.build->Succeeded()) {
            state.build.reset();
            Complete(state, nullptr, state.diag.Summary());
            return;
        }
        state.build->PrepareAhead();
        // Stashed before the engine is asked for the scene, because the provider's Build looks for
        // these roots by name and would otherwise build the scene again from its document.
        provider_->StashBuilt(state.sceneName, state.build->TakeRoots());
        state.build.reset();
        // A level's document and prepared tree take millions of steps to free: the worker lets
        // them go instead of this frame.
        RunOnWorker([tree = std::move(state.tree), document = std::move(state.document)] {});
        state.sceneOp = engine_.Scenes().LoadSceneAsync(state.sceneName, state.mode);
        // With activateOnLoad false the scene stays built but inactive until ActivateAsync sets
        // this flag.
        state.sceneOp->allowSceneActivation = state.activateOnLoad;
        state.sceneOp->priority = state.priority;
        return;
    }
    // Looked up again because another load or a LoadNow may have made this asset since the
    // request. That object is then shared and what the worker read goes unused.
    auto it = cache_.find(state.path);
    Object* object = it != cache_.end() ? it->second.Get() : nullptr;
    if (!object) {
        if (!state.diag.Empty()) {
            Complete(state, nullptr, state.diag.Summary());
            return;
        }
        Diagnostics diag;
        object = MakeAsset(state.path, state.document.get(), state.tree.get(), diag);
        state.document.reset();
        state.tree.reset();
        if (!object) {
            Complete(state, nullptr, diag.Summary());
            return;
        }
    }
    if (state.released) {
        // Released before it arrived: nobody will use it through this handle.
        Complete(state, nullptr, {});
        Forget(state.path);
        return;
    }
    // Counted before completion and given back by Release; the entry cannot be forgotten while the
    // count is above zero.
    cache_[state.path].handleUses++;
    state.holdsUse = true;
    Complete(state, object, {});
}

Object* AssetSystem::MakeAsset(const std::string& path, const Json* document, const PreparedTree* tree,
                               Diagnostics& diag) {
    // Building a prefab can load other assets through LoadNow, which comes back here. A path
    // already in the list would then recurse without end, so it is reported as a cycle.
    if (std::find(loadingNow_.begin(), loadingNow_.end(), path) != loadingNow_.end()) {
        diag.Add(path, "", "asset reference cycle through '" + path + "'");
        return nullptr;
    }
    loadingNow_.push_back(path);
    Object* made = nullptr;
    if (tree) {
        std::vector<GameObject*> roots;
        if (tree->roots.size() != 1)
            diag.Add(path, "/objects", "a prefab has exactly one top-level object");
        else if (BuildTree(*tree, diag, roots, provider_ ? provider_->loader : AssetLoader())) {
            // The entry refers to the top object without owning it, which is why Forget and the
            // destructor destroy it explicitly.
            cache_[path].prefab = roots[0];
            made = roots[0];
        }
    } else if (document) {
        made = MakeData(path, *document, diag);
    }
    // Nested calls finish before this one, so the last element is this call's own path.
    loadingNow_.pop_back();
    return made;
}

Object* AssetSystem::MakeData(const std::string& path, const Json& document, Diagnostics& diag) {
    std::string typeName;
    const Json* fields = nullptr;
    // Goes through all keys before giving up, so one load reports all the wrong ones together.
    for (const auto& [key, value] : document.items()) {
        if (key == "format") continue;
        if (key == "type" && value.is_string())
            typeName = value.get<std::string>();
        else if (key == "fields" && value.is_object())
            fields = &value;
        else if (key == "type" || key == "fields")
            diag.Add(path, "/" + key,
                     std::string("expected ") + (key == "type" ? "a type name" : "an object of fields") +
                         ", got " + KindOf(value));
        else
            diag.Add(path, "/" + key,
                     "unknown key '" + key + "' (an asset has \"format\", \"type\" and \"fields\")");
    }
    if (typeName.empty()) {
        // Reported only when nothing else is wrong: a "type" that is not a string has already been
        // noted above.
        if (diag.Empty()) diag.Add(path, "/type", "missing \"type\" (or \"objects\" for a scene or prefab)");
        return nullptr;
    }
    const TypeInfo* type = TypeRegistry::Instance().Find(typeName);
    // The kind check also guards the static_cast below, which is valid only for types derived from
    // Asset.
    if (!type || type->kind != TypeInfo::Kind::Asset || !type->create) {
        diag.Add(path, "/type", "unknown asset type '" + typeName + "'");
        return nullptr;
    }
    std::unique_ptr<Object> made = type->create();
    auto* asset = static_cast<Asset*>(made.get());
    asset->path_ = path;
    // The name is the file name without its extension: "shop/main.json" gives "main".
    asset->name_ = std::filesystem::path(path).stem().string();
    Object* raw = made.get();
    // Cached before its fields are read, so assets that refer to each other get each other.
    cache_[path].owned = std::move(made);
    if (fields) {
        struct DataContext final : ReadContext {
            using ReadContext::ReadContext;
            AssetSystem* system = nullptr;
            Object* LoadAsset(std::string_view p, std::string& error) override {
                return system->LoadNow(std::string(p), error);
            }
        } ctx(diag, path);
        ctx.system = this;
        ctx.path = "/fields";
        // The diagnostics may already hold entries, so failure is judged by whether the count
        // grows while the fields are read.
        const size_t before = diag.Errors().size();
        ReadFields(type->fields, type->toOwner(raw), *fields, ctx, typeName);
        if (diag.Errors().size() != before) {
            // Takes the half-read asset out of the cache, so that a later load does not find it
            // there as if complete. This also destroys it, so raw must not be returned.
            cache_.erase(path);
            return nullptr;
        }
    }
    return raw;
}

Object* AssetSystem::LoadNow(const std::string& contentPath, std::string& error) {
    Diagnostics diag;
    Object* o = LoadNow(contentPath, diag);
    if (!o) error = diag.Summary();
    return o;
}

// Loads at once on the calling thread, without the queue. The entry is pinned because no handle
// counts this use, and Forget passes over pinned entries.
Object* AssetSystem::LoadNow(const std::string& contentPath, Diagnostics& diag) {
    if (auto it = cache_.find(contentPath); it != cache_.end() && it->second.Get()) {
        it->second.pinned = true;
        return it->second.Get();
    }
    const size_t before = diag.Errors().size();
    auto document = LoadDocument(contentPath, diag);
    std::shared_ptr<PreparedTree> tree;
    if (document && document->contains("objects")) tree = PrepareDocument(contentPath, diag, document);
    Object* object =
        diag.Errors().size() == before ? MakeAsset(contentPath, document.get(), tree.get(), diag) : nullptr;
    if (!object) {
        // A failed load can leave an entry with no object behind; it is removed, but one that
        // holds an object is kept.
        if (cache_.count(contentPath) && !cache_[contentPath].Get()) cache_.erase(contentPath);
        return nullptr;
    }
    cache_[contentPath].pinned = true;
    return object;
}

// Puts an object made in code under a content path, pinned. The first one wins: if the path
// already has an object, that is returned and the one passed in is destroyed.
Object* AssetSystem::Adopt(const std::string& contentPath, std::unique_ptr<Object> object) {
    CacheEntry& entry = cache_[contentPath];
    if (Object* existing = entry.Get()) return existing;
    if (auto* asset = dynamic_cast<Asset*>(object.get())) {
        asset->path_ = contentPath;
        asset->name_ = std::filesystem::path(contentPath).stem().string();
    }
    entry.owned = std::move(object);
    entry.pinned = true;
    return entry.Get();
}

// Drops an entry once nothing holds it: it must be neither pinned nor used by a handle. A prefab's
// object is destroyed first; an owned asset goes with the entry.
void AssetSystem::Forget(const std::string& path) {
    auto it = cache_.find(path);
    if (it == cache_.end() || it->second.pinned || it->second.handleUses > 0) return;
    if (GameObject* go = it->second.prefab.Get()) DestroyImmediate(go);
    cache_.erase(it);
}

void AssetSystem::Release(LoadHandle& handle) {
    // The flag is in the shared state, so a second release does nothing, even through a copy of
    // the handle.
    if (!handle.IsValid()) return;
    LoadState& state = *handle.state_;
    state.released = true;
    if (state.holdsUse) {
        state.holdsUse = false;
        if (auto it = cache_.find(state.path); it != cache_.end()) {
            it->second.handleUses--;
            Forget(state.path);
        }
    }
    state.result.Reset();
}

std::shared_ptr<AsyncOperation> AssetSystem::UnloadSceneAsync(LoadHandle& handle) {
    // Fetched before Release, after which the handle no longer gives its scene. The handle is
    // released even if there was no scene to unload.
    Scene* scene = handle.GetScene();
    std::shared_ptr<AsyncOperation> op = engine_.Scenes().UnloadSceneAsync(scene);
    if (!scene) Log::Error("UnloadSceneAsync: the handle holds no active scene");
    Release(handle);
    return op;
}

bool AssetSystem::InstallSceneProvider(Diagnostics& diag) {
    auto provider = std::make_shared<JsonSceneProvider>();
    // On failure nothing is installed, and a provider set earlier stays in place.
    if (!provider->Load(diag)) return false;
    // Lets scenes resolve their asset references through the cache; assets loaded this way are
    // pinned.
    provider->loader = [this](std::string_view path, std::string& error) {
        return LoadNow(std::string(path), error);
    };
    provider_ = provider;
    engine_.Scenes().SetProvider(provider);
    return true;
}

// ---- build list -------------------------------------------------------------------------------------

bool JsonSceneProvider::Load(Diagnostics& diag) {
    const std::string file = "build.json";
    auto doc = LoadDocument(file, diag);
    if (!doc) return false;
    // Counted after the document is read, so the result depends only on faults in the list itself.
    // Bad entries are skipped and the rest still checked, to report them together.
    const size_t before = diag.Errors().size();
    auto scenes = doc->find("scenes");
    if (scenes == doc->end() || !scenes->is_array()) {
        diag.Add(file, "/scenes", "expected a list of scene paths");
        return false;
    }
    for (const auto& [key, value] : doc->items())
        if (key != "format" && key != "scenes") diag.Add(file, "/" + key, "unknown key '" + key + "'");
    for (size_t i = 0; i < scenes->size(); ++i) {
        const std::string p = "/scenes/" + std::to_string(i);
        const Json& s = (*scenes)[i];
        std::string error;
        if (!s.is_string()) {
            diag.Add(file, p, "expected a content path, got " + KindOf(s));
            continue;
        }
        const std::string path = s.get<std::string>();
        if (!Content::CheckPath(path, error)) {
            diag.Add(file, p, error);
            continue;
        }
        if (!Content::Exists(path)) {
            diag.Add(file, p, "missing scene '" + path + "'");
            continue;
        }
        const std::string name = std::filesystem::path(path).stem().string();
        // Scenes are stashed and built by bare name, so "a/level.json" and "b/level.json" cannot
        // both be listed.
        if (IndexOf(name) >= 0) {
            diag.Add(file, p, "a second scene named '" + name + "'");
            continue;
        }
        // The position in scenes_ is the build index that NameAt, PathAt and Lookup work with.
        scenes_.emplace_back(name, path);
    }
    const std::string& first = RequiredFirstScene();
    if (scenes->empty())
        diag.Add(file, "/scenes",
                 first.empty() ? "lists no scenes" : "lists no scenes: the first must be \"" + first + "\"");
    if (!first.empty() && !scenes_.empty() && scenes_[0].first != first)
        diag.Add(file, "/scenes/0", "the first scene must be \"" + first + "\"");
    return diag.Errors().size() == before;
}

namespace {
std::string& RequiredFirstSceneName() {
    // A function-local static is created at the first call, so the name can be set even while
    // other statics are being initialised.
    static std::string name;
    return name;
}
}  // namespace

// Takes effect only if called before Load, which compares the list's first scene with it; an empty
// name requires nothing.
void JsonSceneProvider::RequireFirstScene(std::string name) {
    RequiredFirstSceneName() = std::move(name);
}

const std::string& JsonSceneProvider::RequiredFirstScene() {
    return RequiredFirstSceneName();
}

std::string JsonSceneProvider::NameAt(int buildIndex) const {
    if (buildIndex < 0 || buildIndex >= SceneCountInBuildList()) return {};
    return scenes_[size_t(buildIndex)].first;
}

// Matches the bare name only, unlike Lookup, which also accepts the content path.
int JsonSceneProvider::IndexOf(const std::string& name) const {
    for (size_t i = 0; i < scenes_.size(); ++i)
        if (scenes_[i].first == name) return int(i);
    return -1;
}

int JsonSceneProvider::Lookup(const std::string& nameOrPath) const {
    for (size_t i = 0; i < scenes_.size(); ++i)
        if (scenes_[i].first == nameOrPath || scenes_[i].second == nameOrPath) return int(i);
    return -1;
}

bool JsonSceneProvider::Build(const std::string& name, Scene& scene, std::string& error) {
    const int index = IndexOf(name);
    if (index < 0) {
        error = "no scene named '" + name + "' in build.json";
        return false;
    }
    // The usual way for a scene loaded through AssetSystem: its roots are already built and only
    // move over. The stash is used up, so building the same name again without a new stash goes
    // through the document.
    if (auto it = stashed_.find(name); it != stashed_.end()) {
        std::vector<Ref<GameObject>> roots = std::move(it->second);
        stashed_.erase(it);
        // The references are checked because a root may have been destroyed while it waited.
        for (const auto& root : roots)
            if (root) Engine::Current().Scenes().MoveGameObjectToScene(root.Get(), &scene);
        return true;
    }
    // Nothing stashed: the scene is read, prepared and built here in one go, blocking the caller.
    Diagnostics diag;
    auto tree = PrepareDocument(PathAt(index), diag);
    if (!tree || !BuildScene(*tree, scene, diag, loader)) {
        error = diag.Summary();
        return false;
    }
    return true;
}

// ---- resources --------------------------------------------------------------------------------------

Object* Resources::Load(std::string_view resourcePath) {
    // "ui/shop" becomes "resources/ui/shop.json"; the caller gives neither folder nor extension.
    const std::string path = "resources/" + std::string(resourcePath) + ".json";
    std::string error;
    if (!Content::CheckPath(path, error)) {
        Log::Error("Resources: {}", error);
        return nullptr;
    }
    // A missing resource gives null without a log entry, so callers can probe for optional ones;
    // one that exists but fails to load is logged.
    if (!Content::Exists(path)) return nullptr;
    Object* o = AssetSystem::Current().LoadNow(path, error);
    if (!o) Log::Error("Resources: '{}' could not be loaded:\n{}", resourcePath, error);
    return o;
}

}  // namespace kl
