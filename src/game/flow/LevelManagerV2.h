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
#include "game/karts/KartLinks.h"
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

class LevelManagerV2 final : public Behaviour, public ILevelProgression, public IKartFlow {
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

    /// Where the boot is; it only ever moves down this list (ObjectsFailed goes back to
    /// LoadingObjects on retry).
    enum class BootStage {
        WaitingFrames,      // the two frames before the store is read
        LoadingObjects,     // the cart-and-skin loader and the end road are on their way
        ObjectsFailed,      // one of them did not load: the retry screen waits
        LoadingFirstLevel,  // the first level loads behind the bar
        Finished,           // the first level is in play and the loading screen is gone
    };
    /// What the level scenes are doing. Loads and reloads are asked for only in InLevel.
    enum class LoadStage {
        NoLevel,    // before the boot's level load
        Loading,    // a level scene is loading (boot, next level, or a level taken instead of a failed one)
        Reloading,  // a fresh copy of the level in play is loading
        Failed,     // a load failed: the error screen waits for its retry
        InLevel,    // a level is in play
    };

    // ---- static operations ------------------------------------------------------------------
    static bool IsOk() { return static_cast<bool>(instance); }
    static int CurLevelNum() { return instance ? instance->numbers_.curLevelNum : -1; }
    static int NextLevelNum() { return instance ? instance->numbers_.nextLevelNum : -1; }
    static int CurRealLevelNum() { return instance ? instance->numbers_.curRealLevelNum : -1; }
    static int NextRealLevelNum() { return instance ? instance->numbers_.nextRealLevelNum : -1; }
    static int TotalLevelNum() { return instance ? static_cast<int>(instance->scenes.size()) - 1 : -1; }
    static bool MetaEnabled() { return instance ? instance->metaEnabled : true; }
    static bool ShowReview() { return instance && instance->review_.showReview; }
    /// The renderer's settings (render scale set at boot, adjusted by the frame-rate logic).
    static RenderSettings* RenderSetting();
    static GameObject* EndRoadCloned() { return instance ? instance->endRoadCloned_.Get() : nullptr; }
    static CartAndSkinLoader* GetCartAndSkinLoader();

    /// Advances both level numbers past the current level and saves them. Only for a level in
    /// play: while a load is in flight there is none to complete, and the call is refused (logged).
    static void DoNextLevelCalculation();
    /// Loads the scene at levelToLoadImmediately in the background; activates it once whenToLoad
    /// (may be empty) returns true, then calls onComplete (may be empty). Refused (logged, false)
    /// unless a level is in play.
    static bool LoadNextLevel(WhenLoaderFunc whenToLoad, std::function<void()> onComplete = {});
    /// Reloads the level in play. Refused (logged, false) unless a level is in play.
    static bool ReloadThisLevel();
    static void SetActiveEndRoadColliders(bool enable);

    /// A level load, reload or boot is in flight (the level is not yet in play).
    static bool IsLoading();
    /// The boot has activated the first level and removed the loading screen.
    static bool BootFinished() { return instance && instance->bootStage_ == BootStage::Finished; }
    /// A level is in play: the next load or a reload may be asked for.
    static bool InLevel() { return instance && instance->loadStage_ == LoadStage::InLevel; }
    /// The screen shown when a load failed, or null.
    static LoadErrorScreen* ErrorScreen();

    /// The next boot plays this level scene (a content path of `scenes`) first instead of the
    /// stored level, and that session stores none of the manager's keys. Empty: boot as usual.
    static void PlayFirst(std::string scenePath) { playFirst_ = std::move(scenePath); }

    // ---- the road end's view ------------------------------------------------------------------
    bool IsMetaEnabled() const override { return metaEnabled; }
    const CartAndSkinLoader* KartLooks() const override { return GetCartAndSkinLoader(); }
    int DisplayedLevelNumber() const override { return numbers_.curLevelNum; }
    void CompleteLevel() override { DoNextLevelCalculation(); }
    void LoadNextLevelWhen(std::function<bool()> whenToLoad) override {
        LoadNextLevel(std::move(whenToLoad));
    }

    // ---- hooks ----------------------------------------------------------------------------------
    void DeclareImplementations(Implementations& out) override {
        out.Add<LevelManagerV2, ILevelProgression, IKartFlow>(this);
    }
    void Awake() override;
    void OnDestroy() override;

    /// The level list as the number rules see it.
    LevelListSettings ListSettings() const;
    /// Overflow rule on this manager's numbers (the draw is always made).
    void CheckLevelOverFlow(int currentLevelIndex) {
        numbers_.CheckLevelOverFlow(currentLevelIndex, ListSettings());
    }
    void IncrementReviewRelatedData();
    void TryShowReviewPanel() { review_.TryShowReviewPanel(); }

    // ---- run-time state, read-only ----------------------------------------------------------------
    const LevelNumbers& Numbers() const { return numbers_; }
    const ReviewCounter& Review() const { return review_; }
    BootStage GetBootStage() const { return bootStage_; }
    LoadStage GetLoadStage() const { return loadStage_; }
    /// The handle of the latest level-scene load.
    const LoadHandle& SceneLoadHandle() const { return sceneLoadHandle_; }
    /// The entry of `scenes` loaded last.
    const AssetReference& LastLoadedLevel() const { return lastLoadedLevel_; }
    /// Both boot objects are in.
    bool AllDependencyLoaded() const;
    /// The minimum boot time has passed.
    bool ShouldFirstPlay() const { return shouldFirstPlay_; }
    /// The first level is more than 90 % loaded; the loading bar stops.
    bool ResourceLoadedForUI() const { return resourceLoadedForUI_; }
    /// False in a session opened on a chosen level (PlayFirst): nothing of the manager's is stored.
    bool StoresProgress() const { return storesProgress_; }

    GameObject* LoadedEndRoad() const { return endRoad_.loaded.Get(); }
    const std::optional<std::vector<Ref<Collider>>>& EndCols() const { return endCols_; }
    const LoadHandle& EndRoadHandle() const { return endRoad_.handle; }
    const LoadHandle& CartAndSkinLoaderHandle() const { return cartAndSkin_.handle; }

private:
    /// One of the two objects loaded once at boot.
    struct BootObject {
        enum class State { Missing, Loading, Loaded, Failed };
        const char* what;  // for messages
        AssetReference LevelManagerV2::*reference;
        State state = State::Missing;
        LoadHandle handle;
        Ref<GameObject> loaded;
    };
    /// A level-scene load as asked for, kept whole so that a retry or a skip runs it again.
    struct LoadRequest {
        bool reload = false;
        WhenLoaderFunc whenToLoad;
        std::function<void()> onComplete;
        bool retried = false;  // a failure now goes on to the next level instead of asking
    };

    Routine InitSys();
    Routine LoadDependencies();
    Routine LoadingBar();
    Routine LoadingBarAnimation();
    Routine FirstPlayTimer();
    Routine LevelLoad(LoadRequest request);

    void SetUpNumbers();
    bool Accepts(const char* what) const;
    void StartLevelLoad(LoadRequest request);
    void EnterLevel();
    void OnLevelLoadFailed(LoadRequest request, int index, const std::string& error);
    bool PlanSkipPastFailed();
    void SaveNumbers() const;

    void StartBootObjectLoads();
    void StartBootObjectLoad(BootObject& object);
    void OnBootObjectLoaded(BootObject& object, Object* loaded, const LoadHandle& handle);
    bool MakeEndRoadCopy(GameObject* loaded);
    /// Starts background loads of the equipped cart's and rider's models, so that the first
    /// level's karts find them ready instead of reading them in its first frame.
    void PreloadEquippedLooks(const GameObject& loader);
    /// Every look preload has finished (loaded or not: a failed one is loaded again where used).
    bool LooksPreloaded() const;

    void SetLoaderFill(float amount);
    float LoaderFill() const;
    void ShowLoadError(const std::string& message, std::function<void()> retry);

    static inline std::string playFirst_;

    bool duplicate_ = false;
    BootStage bootStage_ = BootStage::WaitingFrames;
    LoadStage loadStage_ = LoadStage::NoLevel;
    bool storesProgress_ = true;
    LevelNumbers numbers_;
    ReviewCounter review_;
    LoadHandle sceneLoadHandle_;
    LoadHandle levelInPlayHandle_;
    AssetReference lastLoadedLevel_;
    std::vector<int> failedInARow_;            // scene indices that failed since a level last came in
    std::optional<LevelNumbers> beforeSkips_;  // the numbers before the first of those skips
    bool shouldFirstPlay_ = false;
    bool resourceLoadedForUI_ = false;
    RoutineHandle loadingBar_;
    RoutineHandle loadingBarAnimation_;
    Tween loaderTween_;
    BootObject cartAndSkin_{"the cart-and-skin loader", &LevelManagerV2::cartAndSkinLoader};
    BootObject endRoad_{"the end road", &LevelManagerV2::endRoad};
    std::vector<LoadHandle> lookPreloads_;  // held for the manager's life: the models stay cached
    Ref<GameObject> endRoadCloned_;
    std::optional<std::vector<Ref<Collider>>> endCols_;
    Ref<LoadErrorScreen> errorScreen_;
};

}  // namespace kl
