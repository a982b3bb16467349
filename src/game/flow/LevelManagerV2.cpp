#include "game/flow/LevelManagerV2.h"

#include <algorithm>

#include "game/flow/AssetLoaders.h"
#include "game/flow/CartAndSkinLoader.h"
#include "game/flow/FlowLinks.h"
#include "game/flow/LoadErrorScreen.h"
#include "platform/assets/SceneBuilder.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/physics/Collider.h"
#include "platform/render/RenderWorld.h"
#include "platform/ui/Graphic.h"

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
    allDependencyLoaded = false;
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
        if (cartAndSkinHandle_.IsValid()) assets->Release(cartAndSkinHandle_);
        if (endRoadHandle_.IsValid()) assets->Release(endRoadHandle_);
    }
    cartAndSkinHandle_ = {};
    endRoadHandle_ = {};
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
    GameObject* go = instance->loadedCartAndSkinLoader_.Get();
    return go ? go->GetComponent<CartAndSkinLoader>() : nullptr;
}

LoadErrorScreen* LevelManagerV2::ErrorScreen() {
    return instance ? instance->errorScreen_.Get() : nullptr;
}

// ---- boot -----------------------------------------------------------------------------------------

Routine LevelManagerV2::InitSys() {
    ++loadsInFlight_;
    co_await NextFrame();
    co_await NextFrame();

    numbers.ReadAtBoot(ListSettings());
    levelToLoadImmediately = numbers.CurrentSceneIndex();

    bootLoadDone_ = false;
    shouldFirstPlay = false;
    StartRoutine(FirstPlayTimer());

    co_await LoadDependencies();

    StartRoutine(LevelLoad([this] { return shouldFirstPlay && allDependencyLoaded; },
                           [self = Ref<LevelManagerV2>(this)] {
                               if (self) self->bootLoadDone_ = true;
                           }));

    co_await WaitUntil(
        [this] { return sceneLoadHandle.IsValid() && sceneLoadHandle.PercentComplete() > 0.9f; });
    SetLoaderFill(1);
    resourceLoadedForUI = true;
    if (loaderTween_.IsActive()) loaderTween_.Kill();
    StopRoutine(loadingBar_);
    StopRoutine(loadingBarAnimation_);

    co_await WaitUntil([this] { return bootLoadDone_; });
    if (loaderUI) loaderUI->SetActive(false);
    bootFinished_ = true;
    --loadsInFlight_;
    OnStartLevel(numbers.curLevelNum);
    Destroy(loaderUI);
}

Routine LevelManagerV2::FirstPlayTimer() {
    co_await WaitSeconds(kMinimumBootSeconds);
    shouldFirstPlay = true;
}

void LevelManagerV2::StartDependencyLoads() {
    const Ref<LevelManagerV2> self(this);
    auto failed = [self](bool cart) {
        return [self, cart](const std::string& error) {
            if (!self) return;
            (cart ? self->cartAndSkinFailed_ : self->endRoadFailed_) = true;
            Log::Error("LevelManagerV2: {} did not load: {}",
                       cart ? "the cart-and-skin loader" : "the end road", error);
        };
    };
    if (!cartAndSkinDone_) {
        cartAndSkinFailed_ = false;
        StartRoutine(GranularSingleAssetLoader::Load(
            cartAndSkinLoader,
            [self](Object* o, const LoadHandle& h) {
                if (self) self->OnCartAndSkinLoaderLoaded(o, h);
            },
            failed(true)));
    }
    if (!endRoadDone_) {
        endRoadFailed_ = false;
        StartRoutine(GranularSingleAssetLoader::Load(
            endRoad,
            [self](Object* o, const LoadHandle& h) {
                if (self) self->OnEndRoadLoaded(o, h);
            },
            failed(false)));
    }
}

Routine LevelManagerV2::LoadDependencies() {
    StartDependencyLoads();
    for (;;) {
        co_await WaitUntil(
            [this] { return (cartAndSkinDone_ && endRoadDone_) || cartAndSkinFailed_ || endRoadFailed_; });
        if (cartAndSkinDone_ && endRoadDone_) break;
        // A failed object would leave the boot waiting for ever: offer a retry of what is missing.
        dependencyRetry_ = false;
        ShowLoadError("The game's content could not be loaded.", [self = Ref<LevelManagerV2>(this)] {
            if (self) self->dependencyRetry_ = true;
        });
        cartAndSkinFailed_ = endRoadFailed_ = false;
        co_await WaitUntil([this] { return dependencyRetry_; });
        StartDependencyLoads();
    }
    allDependencyLoaded = true;
}

void LevelManagerV2::OnCartAndSkinLoaderLoaded(Object* loaded, const LoadHandle& handle) {
    cartAndSkinHandle_ = handle;
    auto* go = dynamic_cast<GameObject*>(loaded);
    if (!go) {
        cartAndSkinFailed_ = true;
        Log::Error("LevelManagerV2: '{}' is not an object", cartAndSkinLoader.path);
        return;
    }
    loadedCartAndSkinLoader_ = go;
    cartAndSkinDone_ = true;
}

void LevelManagerV2::OnEndRoadLoaded(Object* loaded, const LoadHandle& handle) {
    endRoadHandle_ = handle;
    auto* go = dynamic_cast<GameObject*>(loaded);
    if (!go) {
        endRoadFailed_ = true;
        Log::Error("LevelManagerV2: '{}' is not an object", endRoad.path);
        return;
    }
    loadedEndRoad_ = go;
    GameObject* copy = Instantiate(go, GetTransform(), true);
    if (!copy) {
        endRoadFailed_ = true;
        Log::Error("LevelManagerV2: the end road '{}' could not be copied", endRoad.path);
        return;
    }
    endRoadCloned_ = copy;
    for (IEndRoadShop* shop : copy->GetComponentsInChildren<IEndRoadShop>(true)) shop->HideShopElements();
    // Only the colliders on at this moment belong to the list: one authored off stays off for good.
    std::vector<Ref<Collider>> cols;
    for (Collider* c : copy->GetComponentsInChildren<Collider>(true))
        if (c && c->IsEnabled()) cols.emplace_back(c);
    endCols_ = std::move(cols);
    SetActiveEndRoadColliders(false);
    endRoadDone_ = true;
}

// ---- loading bar ----------------------------------------------------------------------------------

float LevelManagerV2::LoaderFill() const {
    return loaderFill ? loaderFill->fillAmount : 0.0f;
}

void LevelManagerV2::SetLoaderFill(float amount) {
    if (Image* img = loaderFill.Get()) img->fillAmount = amount;
}

Routine LevelManagerV2::LoadingBar() {
    resourceLoadedForUI = false;
    loadingBarAnimation_ = StartRoutine(LoadingBarAnimation());
    co_await WaitUntil([this] { return resourceLoadedForUI; });
    StopRoutine(loadingBarAnimation_);
}

Routine LevelManagerV2::LoadingBarAnimation() {
    co_await NextFrame();
    const Ref<LevelManagerV2> self(this);
    for (const BarStage& stage : kBarStages) {
        if (resourceLoadedForUI) co_return;
        barStageDone_ = false;
        if (loaderTween_.IsActive()) loaderTween_.Kill();
        loaderTween_ = Tweens::To([self] { return self ? self->LoaderFill() : 0.0f; },
                                  [self](float v) {
                                      if (self) self->SetLoaderFill(v);
                                  },
                                  stage.to, stage.duration)
                           .SetLink(loaderFill.Get() ? static_cast<const Object*>(loaderFill.Get()) : this)
                           .OnComplete([self] {
                               if (self) self->barStageDone_ = true;
                           });
        co_await WaitUntil([this] { return barStageDone_ || resourceLoadedForUI; });
        if (resourceLoadedForUI) co_return;
        if (stage.pauseAfter > 0) co_await WaitSeconds(stage.pauseAfter);
    }
}

// ---- level loads ----------------------------------------------------------------------------------

void LevelManagerV2::LoadNextLevel(WhenLoaderFunc whenToLoad, std::function<void()> onComplete) {
    if (!instance) return;
    instance->StartRoutine(instance->LevelLoad(std::move(whenToLoad), std::move(onComplete)));
}

Routine LevelManagerV2::LevelLoad(WhenLoaderFunc whenToLoad, std::function<void()> onComplete) {
    ++loadsInFlight_;
    IncrementReviewRelatedData();

    const int index = levelToLoadImmediately;
    if (index < 0 || index >= static_cast<int>(scenes.size())) {
        Log::Error("Scene load error on LevelManagerV2: no level scene at index {} (there are {})", index,
                   scenes.size());
        --loadsInFlight_;
        ShowLoadError("The level could not be loaded.", {});
        co_return;
    }
    lastLoadedLevel = scenes[size_t(index)];
    sceneLoadHandle = AssetSystem::Current().LoadSceneAsync(lastLoadedLevel.path, LoadSceneMode::Single,
                                                            false, kLevelLoadPriority);
    const LoadHandle handle = sceneLoadHandle;
    co_await WaitUntil([&handle] { return !handle.IsValid() || handle.IsDone(); });

    co_await WaitUntil([&whenToLoad] { return !whenToLoad || whenToLoad(); });

    Tweens::KillAll();
    if (handle.Status() != AsyncOperationStatus::Succeeded) {
        Log::Error("Scene load error on LevelManagerV2: '{}': {}", lastLoadedLevel.path, handle.Error());
        --loadsInFlight_;
        // The same load again, with the same gate and callback (which the failed load never called).
        ShowLoadError("The level could not be loaded.",
                      [self = Ref<LevelManagerV2>(this), whenToLoad, onComplete, index] {
                          if (!self) return;
                          levelToLoadImmediately = index;
                          LoadNextLevel(whenToLoad, onComplete);
                      });
        co_return;
    }

    const std::shared_ptr<AsyncOperation> activation = handle.ActivateAsync();
    co_await WaitUntil([&activation] { return !activation || activation->IsDone(); });
    --loadsInFlight_;

    if (onComplete) onComplete();
    TryShowReviewPanel();
    Time::SetTargetFrameRate(kTargetFrameRate);

    co_await WaitSeconds(2.0f);
    Time::SetTargetFrameRate(kTargetFrameRate);
}

void LevelManagerV2::ReloadThisLevel() {
    if (!instance) return;
    instance->StartRoutine(instance->Reload());
}

Routine LevelManagerV2::Reload() {
    IncrementReviewRelatedData();
    OnReloadLevel(numbers.curLevelNum);
    levelToLoadImmediately = numbers.CurrentSceneIndex();
    Tweens::KillAll();

    AssetSystem& assets = AssetSystem::Current();
    if (sceneLoadHandle.IsValid()) {
        if (sceneLoadHandle.GetScene())
            assets.UnloadSceneAsync(sceneLoadHandle);
        else
            assets.Release(sceneLoadHandle);
    }
    const int index = levelToLoadImmediately;
    if (index < 0 || index >= static_cast<int>(scenes.size())) {
        Log::Error("Scene load error on LevelManagerV2: no level scene at index {} (there are {})", index,
                   scenes.size());
        ShowLoadError("The level could not be loaded.", {});
        co_return;
    }
    sceneLoadHandle =
        assets.LoadSceneAsync(scenes[size_t(index)].path, LoadSceneMode::Single, true, kLevelLoadPriority);
    StartRoutine(WatchReload(sceneLoadHandle));

    co_await NextFrame();
    TryShowReviewPanel();
}

Routine LevelManagerV2::WatchReload(LoadHandle handle) {
    ++loadsInFlight_;
    co_await WaitUntil([&handle] { return !handle.IsValid() || handle.IsDone(); });
    --loadsInFlight_;
    if (handle.IsValid() && handle.Status() != AsyncOperationStatus::Succeeded) {
        Log::Error("Scene load error on LevelManagerV2: '{}': {}",
                   scenes.empty() ? std::string() : scenes[size_t(std::max(0, levelToLoadImmediately))].path,
                   handle.Error());
        ShowLoadError("The level could not be loaded.", [self = Ref<LevelManagerV2>(this)] {
            if (self) self->StartRoutine(self->Reload());
        });
    }
}

// ---- numbers --------------------------------------------------------------------------------------

void LevelManagerV2::DoNextLevelCalculation() {
    LevelManagerV2* m = instance.Get();
    if (!m) return;
    const int completed = m->numbers.curRealLevelNum;
    OnCompleteLevel(m->numbers.curLevelNum);
    m->numbers.StepForward();
    OnStartLevel(m->numbers.curLevelNum);
    m->numbers.PlanAfter(completed, m->ListSettings());
    m->numbers.Save();
    levelToLoadImmediately = m->numbers.CurrentSceneIndex();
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
