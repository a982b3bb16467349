#pragma once
// The level manager: a single object that survives every scene load. It boots the game behind the
// loading bar, keeps the player's level numbers in the preference store, loads the next level or
// reloads the current one, and holds the two objects loaded once at boot (the cart-and-skin loader
// and the end road, whose one copy travels from level to level).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/flow/LevelNumbers.h"
#include "game/road/RoadEndLinks.h"
#include "platform/assets/AssetSystem.h"
#include "platform/core/Events.h"
#include "platform/core/GameObject.h"
#include "platform/tween/Tween.h"

namespace kl {

class Image;
class Collider;
class CartAndSkinLoader;
class LoadErrorScreen;
struct RenderSettings;

using WhenLoaderFunc = std::function<bool()>;

class LevelManagerV2 final : public Behaviour, public ILevelProgression {
public:
    // Authored on the boot scene.
    std::vector<AssetReference> scenes;
    Ref<GameObject> loaderUI;
    Ref<Image> loaderFill;
    /// Kept for content; our renderer builds its few shaders up front, so there is nothing to warm.
    AssetReference shaderCollection;
    int levelStartNumAfterAllDone = 2;
    bool loadRandomlyAfterDone = false;
    bool metaEnabled = true;
    AssetReference cartAndSkinLoader;
    AssetReference endRoad;

    /// The one manager (the first one created; a later copy destroys itself).
    static inline Published<LevelManagerV2> instance;
    /// 0-based index into `scenes` of the scene the next load or reload takes.
    static inline int levelToLoadImmediately = -1;

    /// Raised with the displayed level number; analytics listens.
    static inline OnDoAnything<int> OnStartLevel;
    static inline OnDoAnything<int> OnCompleteLevel;
    static inline OnDoAnything<int> OnReloadLevel;

    // Run-time state.
    LevelNumbers numbers;
    ReviewCounter review;
    LoadHandle sceneLoadHandle;
    AssetReference lastLoadedLevel;
    bool allDependencyLoaded = false;
    bool shouldFirstPlay = false;
    bool resourceLoadedForUI = false;

    // ---- static operations ------------------------------------------------------------------
    static bool IsOk() { return static_cast<bool>(instance); }
    static int CurLevelNum() { return instance ? instance->numbers.curLevelNum : -1; }
    static int NextLevelNum() { return instance ? instance->numbers.nextLevelNum : -1; }
    static int CurRealLevelNum() { return instance ? instance->numbers.curRealLevelNum : -1; }
    static int NextRealLevelNum() { return instance ? instance->numbers.nextRealLevelNum : -1; }
    static int TotalLevelNum() { return instance ? static_cast<int>(instance->scenes.size()) - 1 : -1; }
    static bool MetaEnabled() { return instance ? instance->metaEnabled : true; }
    static bool ShowReview() { return instance && instance->review.showReview; }
    /// The renderer's settings (render scale set at boot, adjusted by the frame-rate logic).
    static RenderSettings* RenderSetting();
    static GameObject* EndRoadCloned() { return instance ? instance->endRoadCloned_.Get() : nullptr; }
    static CartAndSkinLoader* GetCartAndSkinLoader();

    /// Advances both level numbers past the current level and saves them.
    static void DoNextLevelCalculation();
    /// Loads the scene at levelToLoadImmediately in the background; activates it once whenToLoad
    /// (may be empty) returns true, then calls onComplete (may be empty).
    static void LoadNextLevel(WhenLoaderFunc whenToLoad, std::function<void()> onComplete = {});
    static void ReloadThisLevel();
    static void SetActiveEndRoadColliders(bool enable);

    /// A level load, reload or boot is in flight (the level is not yet in play).
    static bool IsLoading() { return instance && instance->loadsInFlight_ > 0; }
    /// The boot has activated the first level and removed the loading screen.
    static bool BootFinished() { return instance && instance->bootFinished_; }
    /// The screen shown when a load failed, or null.
    static LoadErrorScreen* ErrorScreen();

    // ---- the road end's view ------------------------------------------------------------------
    bool IsMetaEnabled() const override { return metaEnabled; }
    int DisplayedLevelNumber() const override { return numbers.curLevelNum; }
    void CompleteLevel() override { DoNextLevelCalculation(); }
    void LoadNextLevelWhen(std::function<bool()> whenToLoad) override { LoadNextLevel(std::move(whenToLoad)); }

    // ---- hooks ----------------------------------------------------------------------------------
    void DeclareImplementations(Implementations& out) override {
        if (!duplicate_) out.Add<LevelManagerV2, ILevelProgression>(this);
    }
    void Awake() override;
    void OnDestroy() override;

    /// The level list as the number rules see it.
    LevelListSettings ListSettings() const;
    /// Overflow rule on this manager's numbers (the draw is always made).
    void CheckLevelOverFlow(int currentLevelIndex) {
        numbers.CheckLevelOverFlow(currentLevelIndex, ListSettings());
    }
    void IncrementReviewRelatedData() { review.IncrementReviewRelatedData(); }
    void TryShowReviewPanel() { review.TryShowReviewPanel(); }

    GameObject* LoadedEndRoad() const { return loadedEndRoad_.Get(); }
    const std::optional<std::vector<Ref<Collider>>>& EndCols() const { return endCols_; }
    const LoadHandle& EndRoadHandle() const { return endRoadHandle_; }
    const LoadHandle& CartAndSkinLoaderHandle() const { return cartAndSkinHandle_; }

private:
    Routine InitSys();
    Routine LoadDependencies();
    Routine LoadingBar();
    Routine LoadingBarAnimation();
    Routine FirstPlayTimer();
    Routine LevelLoad(WhenLoaderFunc whenToLoad, std::function<void()> onComplete);
    Routine Reload();
    Routine WatchReload(LoadHandle handle);

    void StartDependencyLoads();
    void OnEndRoadLoaded(Object* loaded, const LoadHandle& handle);
    void OnCartAndSkinLoaderLoaded(Object* loaded, const LoadHandle& handle);
    void SetLoaderFill(float amount);
    float LoaderFill() const;
    void ShowLoadError(const std::string& message, std::function<void()> retry);

    bool duplicate_ = false;
    bool bootLoadDone_ = false;
    bool bootFinished_ = false;
    bool barStageDone_ = false;
    bool dependencyRetry_ = false;
    int loadsInFlight_ = 0;
    bool cartAndSkinDone_ = false;
    bool endRoadDone_ = false;
    bool cartAndSkinFailed_ = false;
    bool endRoadFailed_ = false;
    RoutineHandle loadingBar_;
    RoutineHandle loadingBarAnimation_;
    Tween loaderTween_;
    LoadHandle cartAndSkinHandle_;
    LoadHandle endRoadHandle_;
    Ref<GameObject> loadedEndRoad_;
    Ref<GameObject> endRoadCloned_;
    Ref<GameObject> loadedCartAndSkinLoader_;
    std::optional<std::vector<Ref<Collider>>> endCols_;
    Ref<LoadErrorScreen> errorScreen_;
};

}  // namespace kl
