#include "game/flow/LevelManagerV2.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "game/flow/AssetLoaders.h"
#include "game/flow/CartAndSkinLoader.h"
#include "game/flow/EndRoadContentLoader.h"
#include "game/flow/FlowLinks.h"
#include "game/flow/LoadErrorScreen.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/SceneBuilder.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/physics/Collider.h"
#include "platform/render/RenderWorld.h"
#include "platform/ui/Graphic.h"
#include "shop/Products.h"

namespace kl {

namespace {
constexpr int kLevelLoadPriority = 100;
constexpr float kMinimumBootSeconds = 0.3f;
constexpr float kRenderScaleAtBoot = 0.8f;
constexpr int kTargetFrameRate = 60;

struct BarStage {
    float to, duration, pauseAfter;
};
constexpr BarStage kBarStages[] = {{0.1f, 0.3f, 0.2f}, {0.7f, 0.4f, 0.2f}, {0.9f, 0.4f, 0.0f}};
}  // namespace

// ---- creation and release -------------------------------------------------------------------------

void LevelManagerV2::Awake() {
    if (instance && instance.Get() != this) {
        // The boot scene was opened again: the first manager stays the only one.
        duplicate_ = true;
        Destroy(GetGameObject());
        return;
    }
    DontDestroyOnLoad(GetGameObject());

    if (loaderUI) loaderUI->SetActive(true);
    loadingBar_ = StartRoutine(LoadingBar());

    Time::SetTargetFrameRate(kTargetFrameRate);
    RenderWorld::Current().settings.renderScale = kRenderScaleAtBoot;
    if (Log::MinimumLevel() < LogLevel::Info) Log::SetMinimumLevel(LogLevel::Info);

    StartRoutine(InitSys());
}

void LevelManagerV2::OnDestroy() {
    if (duplicate_) return;
    if (AssetSystem* assets = Engine::Current().FindSystem<AssetSystem>()) {
        for (BootObject* o : {&cartAndSkin_, &endRoad_})
            if (o->handle.IsValid()) assets->Release(o->handle);
    }
    cartAndSkin_.handle = {};
    endRoad_.handle = {};
}

LevelListSettings LevelManagerV2::ListSettings() const {
    return {.sceneCount = static_cast<int>(scenes.size()),
            .levelStartNumAfterAllDone = levelStartNumAfterAllDone,
            .loadRandomlyAfterDone = loadRandomlyAfterDone};
}

RenderSettings* LevelManagerV2::RenderSetting() {
    return &RenderWorld::Current().settings;
}

CartAndSkinLoader* LevelManagerV2::GetCartAndSkinLoader() {
    if (!instance) return nullptr;
    GameObject* go = instance->cartAndSkin_.loaded.Get();
    return go ? go->GetComponent<CartAndSkinLoader>() : nullptr;
}

LoadErrorScreen* LevelManagerV2::ErrorScreen() {
    return instance ? instance->errorScreen_.Get() : nullptr;
}

bool LevelManagerV2::IsLoading() {
    if (!instance) return false;
    const LoadStage s = instance->loadStage_;
    return instance->bootStage_ != BootStage::Finished || s == LoadStage::Loading ||
           s == LoadStage::Reloading;
}

bool LevelManagerV2::AllDependencyLoaded() const {
    return cartAndSkin_.state == BootObject::State::Loaded && endRoad_.state == BootObject::State::Loaded;
}

void LevelManagerV2::IncrementReviewRelatedData() {
    if (storesProgress_) review_.IncrementReviewRelatedData();
}

// ---- boot -----------------------------------------------------------------------------------------

Routine LevelManagerV2::InitSys() {
    co_await NextFrame();
    co_await NextFrame();

    SetUpNumbers();
    levelToLoadImmediately = numbers_.CurrentSceneIndex();

    shouldFirstPlay_ = false;
    StartRoutine(FirstPlayTimer());

    co_await LoadDependencies();

    bootStage_ = BootStage::LoadingFirstLevel;
    StartLevelLoad(
        {.whenToLoad = [this] { return shouldFirstPlay_ && AllDependencyLoaded() && LooksPreloaded(); }});

    co_await WaitUntil(
        [this] { return sceneLoadHandle_.IsValid() && sceneLoadHandle_.PercentComplete() > 0.9f; });
    SetLoaderFill(1);
    resourceLoadedForUI_ = true;
    if (loaderTween_.IsActive()) loaderTween_.Kill();
    StopRoutine(loadingBar_);
    StopRoutine(loadingBarAnimation_);

    // Through retries and skips, until some level is in.
    co_await WaitUntil([this] { return loadStage_ == LoadStage::InLevel; });
    if (loaderUI) loaderUI->SetActive(false);
    bootStage_ = BootStage::Finished;
    OnStartLevel(numbers_.curLevelNum);
    Destroy(loaderUI);
}

void LevelManagerV2::SetUpNumbers() {
    const std::string first = std::exchange(playFirst_, {});
    if (!first.empty()) {
        const auto it = std::find_if(scenes.begin(), scenes.end(),
                                     [&first](const AssetReference& s) { return s.path == first; });
        if (it != scenes.end()) {
            // The level as the first pass through the list reaches it; the store is left as it is.
            storesProgress_ = false;
            const int real = static_cast<int>(it - scenes.begin()) + 1;
            numbers_.curLevelNum = numbers_.curRealLevelNum = real;
            numbers_.PlanAfter(real, ListSettings());
            return;
        }
        Log::Warning("LevelManagerV2: '{}' is not one of the level scenes; playing the stored level", first);
    }
    numbers_.ReadAtBoot(ListSettings());
}

void LevelManagerV2::SaveNumbers() const {
    if (storesProgress_) numbers_.Save();
}

Routine LevelManagerV2::FirstPlayTimer() {
    co_await WaitSeconds(kMinimumBootSeconds);
    shouldFirstPlay_ = true;
}

void LevelManagerV2::StartBootObjectLoad(BootObject& object) {
    if (object.state == BootObject::State::Loaded || object.state == BootObject::State::Loading) return;
    object.state = BootObject::State::Loading;
    const Ref<LevelManagerV2> self(this);
    BootObject* o = &object;  // a member: lives as long as the manager that self guards
    StartRoutine(GranularSingleAssetLoader::Load(
        this->*object.reference,
        [self, o](Object* loaded, const LoadHandle& h) {
            if (self) self->OnBootObjectLoaded(*o, loaded, h);
        },
        [self, o](const std::string& error) {
            if (!self) return;
            o->state = BootObject::State::Failed;
            Log::Error("LevelManagerV2: {} did not load: {}", o->what, error);
        }));
}

void LevelManagerV2::StartBootObjectLoads() {
    StartBootObjectLoad(cartAndSkin_);
    StartBootObjectLoad(endRoad_);
}

Routine LevelManagerV2::LoadDependencies() {
    bootStage_ = BootStage::LoadingObjects;
    StartBootObjectLoads();
    for (;;) {
        co_await WaitUntil([this] {
            return cartAndSkin_.state != BootObject::State::Loading &&
                   endRoad_.state != BootObject::State::Loading;
        });
        if (AllDependencyLoaded()) break;
        // A failed object would leave the boot waiting for ever: offer a retry of what is missing.
        bootStage_ = BootStage::ObjectsFailed;
        ShowLoadError("The game's content could not be loaded.", [self = Ref<LevelManagerV2>(this)] {
            if (self) self->bootStage_ = BootStage::LoadingObjects;
        });
        co_await WaitUntil([this] { return bootStage_ == BootStage::LoadingObjects; });
        StartBootObjectLoads();
    }
}

void LevelManagerV2::OnBootObjectLoaded(BootObject& object, Object* loaded, const LoadHandle& handle) {
    object.handle = handle;
    auto* go = dynamic_cast<GameObject*>(loaded);
    if (!go) {
        object.state = BootObject::State::Failed;
        Log::Error("LevelManagerV2: '{}' is not an object", (this->*object.reference).path);
        return;
    }
    object.loaded = go;
    if (&object == &cartAndSkin_) PreloadEquippedLooks(*go);
    if (&object == &endRoad_ && !MakeEndRoadCopy(go)) {
        object.state = BootObject::State::Failed;
        return;
    }
    object.state = BootObject::State::Loaded;
}

void LevelManagerV2::PreloadEquippedLooks(const GameObject& loader) {
    const auto* looks = loader.GetComponent<CartAndSkinLoader>();
    if (!looks) return;
    std::vector<const AssetReference*> models;
    if (const CartPreloadItem* cart = looks->FindCart(static_cast<int>(EquippedCart())))
        models.push_back(&cart->model);
    if (const SkinPreloadItem* skin = looks->FindSkin(static_cast<int>(EquippedCharacter())))
        for (const AssetReference& variant : skin->variants) models.push_back(&variant);
    AssetSystem& assets = AssetSystem::Current();
    for (const AssetReference* model : models)
        if (model->IsSet()) lookPreloads_.push_back(assets.LoadAssetAsync(model->path));
}

bool LevelManagerV2::LooksPreloaded() const {
    return std::all_of(lookPreloads_.begin(), lookPreloads_.end(),
                       [](const LoadHandle& h) { return !h.IsValid() || h.IsDone(); });
}

bool LevelManagerV2::MakeEndRoadCopy(GameObject* loaded) {
    GameObject* copy = Instantiate(loaded, GetTransform(), true);
    if (!copy) {
        Log::Error("LevelManagerV2: the end road '{}' could not be copied", endRoad.path);
        return false;
    }
    endRoadCloned_ = copy;
    for (IEndRoadShop* shop : copy->GetComponentsInChildren<IEndRoadShop>(true)) shop->HideShopElements();
    // Only the colliders on at this moment belong to the list: one authored off stays off for good.
    std::vector<Ref<Collider>> cols;
    for (Collider* c : copy->GetComponentsInChildren<Collider>(true))
        if (c && c->IsEnabled()) cols.emplace_back(c);
    endCols_ = std::move(cols);
    SetActiveEndRoadColliders(false);
    return true;
}

// ---- loading bar ----------------------------------------------------------------------------------

float LevelManagerV2::LoaderFill() const {
    return loaderFill ? loaderFill->fillAmount : 0.0f;
}

void LevelManagerV2::SetLoaderFill(float amount) {
    if (Image* img = loaderFill.Get()) img->fillAmount = amount;
}

Routine LevelManagerV2::LoadingBar() {
    resourceLoadedForUI_ = false;
    loadingBarAnimation_ = StartRoutine(LoadingBarAnimation());
    co_await WaitUntil([this] { return resourceLoadedForUI_; });
    StopRoutine(loadingBarAnimation_);
}

Routine LevelManagerV2::LoadingBarAnimation() {
    co_await NextFrame();
    const Ref<LevelManagerV2> self(this);
    for (const BarStage& stage : kBarStages) {
        if (resourceLoadedForUI_) co_return;
        // Set by this stage's tween only: a killed tween never completes.
        auto stageDone = std::make_shared<bool>(false);
        if (loaderTween_.IsActive()) loaderTween_.Kill();
        loaderTween_ = Tweens::To([self] { return self ? self->LoaderFill() : 0.0f; },
                                  [self](float v) {
                                      if (self) self->SetLoaderFill(v);
                                  },
                                  stage.to, stage.duration)
                           .SetLink(loaderFill.Get() ? static_cast<const Object*>(loaderFill.Get()) : this)
                           .OnComplete([stageDone] { *stageDone = true; });
        co_await WaitUntil([this, &stageDone] { return *stageDone || resourceLoadedForUI_; });
        if (resourceLoadedForUI_) co_return;
        if (stage.pauseAfter > 0) co_await WaitSeconds(stage.pauseAfter);
    }
}

// ---- level loads ----------------------------------------------------------------------------------
//
// One level-scene load at a time. A load or reload asked for while one is in flight (or while the
// error screen waits) is refused with a log line rather than queued: the numbers already name the
// level that the load in flight brings, and a queued request would carry a gate and an end-road
// handback from a level that is gone by the time it runs.

bool LevelManagerV2::Accepts(const char* what) const {
    if (loadStage_ == LoadStage::InLevel) return true;
    static constexpr const char* kStage[] = {"before the first level", "while a level loads",
                                             "while the level reloads", "while the load error shows", ""};
    Log::Warning("LevelManagerV2: {} was asked for {}; refused (the load in flight goes on)", what,
                 kStage[static_cast<int>(loadStage_)]);
    return false;
}

bool LevelManagerV2::LoadNextLevel(WhenLoaderFunc whenToLoad, std::function<void()> onComplete) {
    LevelManagerV2* m = instance.Get();
    if (!m || !m->Accepts("the next level")) return false;
    m->StartLevelLoad({.whenToLoad = std::move(whenToLoad), .onComplete = std::move(onComplete)});
    return true;
}

bool LevelManagerV2::ReloadThisLevel() {
    LevelManagerV2* m = instance.Get();
    if (!m || !m->Accepts("a reload")) return false;
    OnReloadLevel(m->numbers_.curLevelNum);
    levelToLoadImmediately = m->numbers_.CurrentSceneIndex();
    m->StartLevelLoad({.reload = true});
    return true;
}

void LevelManagerV2::StartLevelLoad(LoadRequest request) {
    loadStage_ = request.reload ? LoadStage::Reloading : LoadStage::Loading;
    StartRoutine(LevelLoad(std::move(request)));
}

Routine LevelManagerV2::LevelLoad(LoadRequest request) {
    IncrementReviewRelatedData();
    AssetSystem& assets = AssetSystem::Current();

    const int index = levelToLoadImmediately;
    if (index < 0 || index >= static_cast<int>(scenes.size())) {
        OnLevelLoadFailed(std::move(request), index,
                          fmt::format("no level scene at index {} (there are {})", index, scenes.size()));
        co_return;
    }
    lastLoadedLevel_ = scenes[size_t(index)];
    // A failed earlier attempt lets go of its handle; the level in play keeps its own until the new
    // scene replaces it (so a reload that fails leaves the level showing).
    if (sceneLoadHandle_.IsValid() && !(sceneLoadHandle_ == levelInPlayHandle_))
        assets.Release(sceneLoadHandle_);
    sceneLoadHandle_ =
        assets.LoadSceneAsync(lastLoadedLevel_.path, LoadSceneMode::Single, false, kLevelLoadPriority);
    const LoadHandle handle = sceneLoadHandle_;
    // The next level, loaded ahead while this one's end plays: built a small slice a frame, so no
    // frame of the end carries it, and at full speed once it is asked for. (The first level of a
    // launch is waited for behind the boot screen: built at full speed.)
    const bool ahead = request.whenToLoad && levelInPlayHandle_.IsValid();
    handle.SetBackground(ahead);
    co_await WaitUntil([&handle, &request, ahead] {
        return !handle.IsValid() || handle.IsDone() || (ahead && request.whenToLoad());
    });
    handle.SetBackground(false);
    if (handle.IsValid() && !handle.IsDone())  // (a wait takes a frame even when it holds at once)
        co_await WaitUntil([&handle] { return !handle.IsValid() || handle.IsDone(); });

    co_await WaitUntil([&request] { return !request.whenToLoad || request.whenToLoad(); });

    Tweens::KillAll();
    if (!handle.IsValid() || handle.Status() != AsyncOperationStatus::Succeeded) {
        OnLevelLoadFailed(std::move(request), index, handle.Error());
        co_return;
    }

    // The copy rides under the manager while the scene it sits in is replaced.
    EndRoadContentLoader::OnLoadNextLevel();
    const std::shared_ptr<AsyncOperation> activation = handle.ActivateAsync();
    // In play from the moment the scene is in (its anchor has the end road), not a frame later.
    // (No handle in the callback: the operation would keep its own load alive. Nothing can start
    // another load before this one is in, so sceneLoadHandle_ is still this load's.)
    activation->completed.Add([self = Ref<LevelManagerV2>(this)](AsyncOperation* op) {
        if (self && op->Succeeded()) self->EnterLevel();
    });
    co_await WaitUntil([&activation] { return activation->IsDone(); });
    if (!activation->Succeeded()) {
        OnLevelLoadFailed(std::move(request), index, activation->Error());
        co_return;
    }

    if (request.onComplete) request.onComplete();
    TryShowReviewPanel();
    Time::SetTargetFrameRate(kTargetFrameRate);

    co_await WaitSeconds(2.0f);
    Time::SetTargetFrameRate(kTargetFrameRate);
}

void LevelManagerV2::EnterLevel() {
    loadStage_ = LoadStage::InLevel;
    failedInARow_.clear();
    beforeSkips_.reset();
    if (levelInPlayHandle_.IsValid() && !(levelInPlayHandle_ == sceneLoadHandle_))
        AssetSystem::Current().Release(levelInPlayHandle_);
    levelInPlayHandle_ = sceneLoadHandle_;
}

// A failed level first asks for a retry; a failed retry goes on to the next level that loads, so a
// broken level (whose numbers are already stored) cannot hold every later launch on this screen.
void LevelManagerV2::OnLevelLoadFailed(LoadRequest request, int index, const std::string& error) {
    const std::string name =
        index >= 0 && index < static_cast<int>(scenes.size()) ? scenes[size_t(index)].path : "?";
    Log::Error("Scene load error on LevelManagerV2: level {} '{}': {}", index + 1, name, error);
    loadStage_ = LoadStage::Failed;
    if (scenes.empty()) {
        ShowLoadError("The level could not be loaded.", {});
        return;
    }
    if (!request.retried) {
        request.retried = true;
        ShowLoadError("The level could not be loaded.", [self = Ref<LevelManagerV2>(this), request, index] {
            if (!self) return;
            levelToLoadImmediately = index;
            self->StartLevelLoad(request);
        });
        return;
    }
    if (std::find(failedInARow_.begin(), failedInARow_.end(), index) == failedInARow_.end())
        failedInARow_.push_back(index);
    if (!PlanSkipPastFailed()) {
        Log::Error("LevelManagerV2: none of the {} level scenes could be loaded", scenes.size());
        failedInARow_.clear();
        ShowLoadError("No level could be loaded.", [self = Ref<LevelManagerV2>(this), request] {
            if (!self) return;
            levelToLoadImmediately = self->numbers_.CurrentSceneIndex();
            self->StartLevelLoad(request);
        });
        return;
    }
    Log::Warning("LevelManagerV2: level {} '{}' did not load again; going on with level {} '{}'", index + 1,
                 name, levelToLoadImmediately + 1, scenes[size_t(levelToLoadImmediately)].path);
    request.reload = false;  // another level now, which fails straight on to the next
    StartLevelLoad(std::move(request));
}

// Moves the real level on past the failed ones (the displayed number stays: the player has not
// reached another level) and stores it, as a completion stores the next level before it loads.
// False when every level the continuation rules reach has failed: the numbers are then put back
// as they were before the first skip.
bool LevelManagerV2::PlanSkipPastFailed() {
    if (!beforeSkips_) beforeSkips_ = numbers_;
    for (size_t tries = 0; tries < scenes.size(); ++tries) {
        const int skipped = numbers_.curRealLevelNum;
        numbers_.curRealLevelNum = numbers_.nextRealLevelNum;
        numbers_.PlanAfter(skipped, ListSettings());
        const int index = numbers_.CurrentSceneIndex();
        if (std::find(failedInARow_.begin(), failedInARow_.end(), index) == failedInARow_.end()) {
            SaveNumbers();
            levelToLoadImmediately = index;
            return true;
        }
    }
    numbers_ = *beforeSkips_;
    beforeSkips_.reset();
    SaveNumbers();
    levelToLoadImmediately = numbers_.CurrentSceneIndex();
    return false;
}

// ---- numbers --------------------------------------------------------------------------------------

void LevelManagerV2::DoNextLevelCalculation() {
    LevelManagerV2* m = instance.Get();
    if (!m || !m->Accepts("a level completion")) return;
    const int completed = m->numbers_.curRealLevelNum;
    OnCompleteLevel(m->numbers_.curLevelNum);
    m->numbers_.StepForward();
    OnStartLevel(m->numbers_.curLevelNum);
    m->numbers_.PlanAfter(completed, m->ListSettings());
    m->SaveNumbers();
    levelToLoadImmediately = m->numbers_.CurrentSceneIndex();
}

// ---- end road -------------------------------------------------------------------------------------

void LevelManagerV2::SetActiveEndRoadColliders(bool enable) {
    if (!instance || !instance->endCols_) return;
    for (const Ref<Collider>& c : *instance->endCols_)
        if (Collider* col = c.Get()) col->SetEnabled(enable);
}

// ---- failures -------------------------------------------------------------------------------------

void LevelManagerV2::ShowLoadError(const std::string& message, std::function<void()> retry) {
    if (LoadErrorScreen* old = errorScreen_.Get()) old->Close();
    errorScreen_ = LoadErrorScreen::Show(GetTransform(), message, std::move(retry));
}

}  // namespace kl
