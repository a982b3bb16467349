#pragma once
/// The desktop's ad network: a test network that serves its own "TEST AD" creatives, drawn with the
/// engine's UI on a persistent overlay canvas above the game (headless runs build the same objects
/// and draw nothing). It initialises after a moment, answers a configurable consent region, loads
/// after a short delay with a configurable outcome, and shows each format for real:
/// - the banner: a strip at its position (bottom by default);
/// - an interstitial: full screen, its close button appears after a few seconds;
/// - a rewarded ad: full screen with a countdown; the reward is earned when the countdown ends, and
///   closing it (its close button is always there) hides it, earned or not.
/// Headless runs close each full-screen ad by itself once it has run its course. Times are real time
/// (headless: frames × the fixed frame time), so a paused game does not stop an ad.

#include <string>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/sdk/AdNetwork.h"

namespace kl {

class Text;
class Image;

/// What every load answers.
enum class AdFill : uint8_t {
    Fill,     // always an ad
    NoFill,   // always "no fill" (204)
    Offline,  // always "no network" (-1009)
    Random,   // from the seed: some loads and displays fail, with the usual codes
    Off,      // initialises, takes requests and never answers them: a game without ads
};

struct DesktopAdNetworkConfig {
    AdFill fill = AdFill::Fill;
    uint32_t seed = 0;
    ConsentDialogState consentRegion = ConsentDialogState::DoesNotApply;
    float initializeSeconds = 0.25f;
    float loadSeconds = 1.0f;
    /// A banner that failed to load tries again after this (networks refresh banners themselves).
    float bannerRetrySeconds = 10.0f;
    float interstitialCloseAfter = 3.0f;
    float rewardedSeconds = 10.0f;
    /// Random fill: the chance that a load fails, and that a display fails.
    float randomLoadFailure = 0.4f;
    float randomDisplayFailure = 0.15f;
    /// Full-screen ads close by themselves this long after they ran their course (interstitial:
    /// its close button appeared; rewarded: the reward was earned). Negative: only the close button.
    float closeByItselfAfter = -1;
    /// What each revenue-paid report pays (USD).
    double bannerRevenue = 0.0004, interstitialRevenue = 0.006, rewardedRevenue = 0.012;
};

class DesktopAdNetwork final : public AdNetwork {
public:
    static constexpr const char* kMediationName = "Kartline Test Network";
    static constexpr int kSortingOrder = 2500;  // above the game and the consent window

    explicit DesktopAdNetwork(DesktopAdNetworkConfig config = {});
    /// Takes its pictures down (their buttons call back into this network).
    ~DesktopAdNetwork() override;
    DesktopAdNetwork(const DesktopAdNetwork&) = delete;
    DesktopAdNetwork& operator=(const DesktopAdNetwork&) = delete;

    std::string_view MediationName() const override { return kMediationName; }
    void Initialize(const std::string& sdkKey) override;
    bool IsInitialized() const override { return initialized_; }
    void SetHasUserConsent(bool consent) override { consent_ = consent; }

    void CreateBanner(const std::string& adUnitId, const BannerOptions& options) override;
    void ShowBanner(const std::string& adUnitId) override;
    void HideBanner(const std::string& adUnitId) override;

    void LoadInterstitial(const std::string& adUnitId) override { Load(interstitial_, adUnitId); }
    bool IsInterstitialReady(const std::string& adUnitId) const override {
        return interstitial_.Ready(adUnitId);
    }
    void ShowInterstitial(const std::string& adUnitId) override { Show(interstitial_, adUnitId); }

    void LoadRewardedAd(const std::string& adUnitId) override { Load(rewarded_, adUnitId); }
    bool IsRewardedAdReady(const std::string& adUnitId) const override { return rewarded_.Ready(adUnitId); }
    void ShowRewardedAd(const std::string& adUnitId) override { Show(rewarded_, adUnitId); }

    void Update(AdEventQueue& queue) override;

    // What is on screen (tests, the input-script docs).
    GameObject* Overlay() const { return overlay_.Get(); }
    GameObject* BannerView() const { return banner_.view.Get(); }
    GameObject* FullscreenView() const;
    /// The close button of the full-screen ad on screen, or null (also while it is not shown yet).
    GameObject* CloseButton() const;
    bool BannerVisible() const;

private:
    enum class State : uint8_t { Empty, Loading, Ready, Showing };

    struct Slot {
        AdFormat format = AdFormat::Interstitial;
        std::string unitId;
        State state = State::Empty;
        double due = 0;  // when the load answers
        bool personalised = true;
        int creative = 0;
        bool Ready(const std::string& id) const { return state == State::Ready && unitId == id; }
    };
    struct ScreenState {
        Ref<GameObject> root;
        Ref<GameObject> closeButton;
        Ref<Text> countdown;
        Ref<Image> progress;
        double shownAt = 0;
        double doneAt = 0;  // close button shown / reward earned; 0 until then
        bool closeRequested = false;
    };
    struct BannerSlot {
        std::string unitId;
        BannerOptions options;
        State state = State::Empty;
        double due = 0;
        bool wanted = false;  // asked to show
        bool displayed = false;
        bool personalised = true;
        Ref<GameObject> view;
        Ref<Text> line;  // personalised or not
    };

    void Load(Slot& slot, const std::string& unitId);
    void Show(Slot& slot, const std::string& unitId);
    /// The load's answer: an error, or none for an ad.
    std::optional<AdErrorInfo> LoadOutcome();
    /// The ad a report is about: served personalised or not, and which creative.
    struct Served {
        bool personalised = true;
        int creative = 0;
    };
    void FillInfo(AdInfo& info, AdFormat format, const std::string& unitId, Served served) const;
    void Post(AdEventKind kind, AdFormat format, const std::string& unitId, std::optional<Served> served = {},
              std::optional<AdErrorInfo> error = {});
    void UpdateBanner(double now);
    void UpdateFullscreen(double now);
    void CloseFullscreen();

    Transform* OverlayRoot();
    void BuildBanner(bool personalised);
    void BuildFullscreen(const Slot& slot);

    DesktopAdNetworkConfig config_;
    RandomGenerator rng_;
    bool initializing_ = false, initialized_ = false;
    double initializedAt_ = 0;
    bool consent_ = true;
    Slot interstitial_, rewarded_;
    Slot* showing_ = nullptr;
    BannerSlot banner_;
    ScreenState screen_;
    Ref<GameObject> overlay_;
    AdEventQueue posted_;
};

}  // namespace kl
