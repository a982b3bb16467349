#pragma once
/// The ad network behind the game's ads: initialisation, a banner, interstitials and rewarded ads.
/// A network never calls back from inside a call: it queues what happens, and the engine's
/// `AdNetworkService` hands the queue out once per frame on the main thread (before Update), so a
/// caller that sets its callbacks right after asking to show always has them in place.
///
///   AdNetworkService& ads = AdNetworkService::Current();
///   ads.events.Add([](const AdEvent& e) { ... });
///   ads.Network().LoadInterstitial(unitId);

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/Fields.h"
#include "platform/core/Engine.h"
#include "platform/core/Events.h"
#include "platform/math/Math.h"
#include "platform/sdk/AdSdkConfiguration.h"

namespace kl {

enum class AdFormat : uint8_t { Banner, Interstitial, Rewarded };
std::string_view AdFormatName(AdFormat format);

enum class BannerPosition : uint8_t {
    TopLeft,
    TopCenter,
    TopRight,
    Centered,
    CenterLeft,
    CenterRight,
    BottomLeft,
    BottomCenter,
    BottomRight
};

/// Error codes the networks report.
namespace AdErrorCode {
constexpr int kUnspecified = -1;
constexpr int kNoFill = 204;
constexpr int kNoNetwork = -1009;
constexpr int kUnableToPrecache = -5001;
constexpr int kFullscreenAdAlreadyShowing = -23;
}  // namespace AdErrorCode

struct AdErrorInfo {
    int code = AdErrorCode::kUnspecified;
    std::string message;
};

/// What the network tells about one ad.
struct AdInfo {
    std::string adUnitId;
    AdFormat format = AdFormat::Banner;
    std::string networkName;
    std::string creativeId;
    double revenue = 0;  // USD, for revenue-paid events
    bool personalised = true;
};

struct AdReward {
    std::string label;
    int amount = 0;
};

enum class AdEventKind : uint8_t {
    Loaded,
    LoadFailed,
    Displayed,
    DisplayFailed,
    Clicked,
    RevenuePaid,
    Hidden,
    ReceivedReward,
    Expanded,
    Collapsed
};
std::string_view AdEventKindName(AdEventKind kind);

struct AdEvent {
    AdEventKind kind = AdEventKind::Loaded;
    AdFormat format = AdFormat::Banner;
    std::string adUnitId;
    std::optional<AdInfo> info;
    std::optional<AdErrorInfo> error;
    AdReward reward;  // ReceivedReward only
};

struct BannerOptions {
    BannerPosition position = BannerPosition::BottomCenter;
    Color backgroundColor = Color::Black();
    /// Extra parameters of the banner ("adaptive_banner" = "true").
    std::vector<std::pair<std::string, std::string>> extraParameters;
};

/// Where a network puts what happened; the service delivers it at the next poll. Its records are
/// kept from frame to frame with room in their texts, so a usual frame's reports allocate nothing.
class AdEventQueue {
public:
    static constexpr size_t kReserved = 8;
    AdEventQueue();

    void PostInitialized(const AdSdkConfiguration& configuration) { initialized_.push_back(configuration); }
    void Post(AdEvent event) { Next() = std::move(event); }
    /// The next record to fill in, as a new event with (or without) an empty `info`; its texts keep
    /// their room.
    AdEvent& Add(bool withInfo);
    /// Moves every report of `from` here (records trade places, nothing is copied) and empties it.
    void TakeAll(AdEventQueue& from);
    std::span<const AdEvent> Events() const { return {events_.data(), count_}; }
    void Clear() {
        initialized_.clear();
        count_ = 0;
    }

private:
    friend class AdNetworkService;
    AdEvent& Next();
    std::vector<AdSdkConfiguration> initialized_;
    std::vector<AdEvent> events_;
    size_t count_ = 0;
};

class AdNetwork {
public:
    virtual ~AdNetwork() = default;

    /// The mediation platform's name, as the analytics reports name it.
    virtual std::string_view MediationName() const = 0;
    /// Starts initialising; the initialised report (with the consent-region answer) comes later.
    /// The key is a deployment secret: networks never log it.
    virtual void Initialize(const std::string& sdkKey) = 0;
    virtual bool IsInitialized() const = 0;
    /// The player's advertising consent; without it ads are served non-personalised.
    virtual void SetHasUserConsent(bool consent) = 0;

    virtual void CreateBanner(const std::string& adUnitId, const BannerOptions& options) = 0;
    virtual void ShowBanner(const std::string& adUnitId) = 0;
    virtual void HideBanner(const std::string& adUnitId) = 0;

    virtual void LoadInterstitial(const std::string& adUnitId) = 0;
    virtual bool IsInterstitialReady(const std::string& adUnitId) const = 0;
    virtual void ShowInterstitial(const std::string& adUnitId) = 0;

    virtual void LoadRewardedAd(const std::string& adUnitId) = 0;
    virtual bool IsRewardedAdReady(const std::string& adUnitId) const = 0;
    virtual void ShowRewardedAd(const std::string& adUnitId) = 0;

    /// Once per frame on the main thread: advance, and post what happened.
    virtual void Update(AdEventQueue& queue) = 0;
};

/// No network: never initialises, never loads. Engines start with it until the app sets one.
class NullAdNetwork final : public AdNetwork {
public:
    std::string_view MediationName() const override { return "none"; }
    void Initialize(const std::string&) override {}
    bool IsInitialized() const override { return false; }
    void SetHasUserConsent(bool) override {}
    void CreateBanner(const std::string&, const BannerOptions&) override {}
    void ShowBanner(const std::string&) override {}
    void HideBanner(const std::string&) override {}
    void LoadInterstitial(const std::string&) override {}
    bool IsInterstitialReady(const std::string&) const override { return false; }
    void ShowInterstitial(const std::string&) override {}
    void LoadRewardedAd(const std::string&) override {}
    bool IsRewardedAdReady(const std::string&) const override { return false; }
    void ShowRewardedAd(const std::string&) override {}
    void Update(AdEventQueue&) override {}
};

/// The engine's ad network and the one place its reports come out.
class AdNetworkService final : public EngineSystem {
public:
    explicit AdNetworkService(Engine& engine);
    ~AdNetworkService() override;

    static AdNetworkService& Current() { return Engine::Current().GetSystem<AdNetworkService>(); }

    AdNetwork& Network() { return *network_; }
    /// Null restores the null network. Reports still queued for the old one are dropped.
    void SetNetwork(std::shared_ptr<AdNetwork> network);

    /// The network has initialised; passes its configuration.
    Delegate<const AdSdkConfiguration&> initialized;
    /// Every ad event, in the order the network posted them.
    Delegate<const AdEvent&> events;

    /// Lets the network advance and delivers what it posted (the engine calls it every frame).
    void Poll();

private:
    Engine& engine_;
    StageHookId hook_ = 0;
    std::shared_ptr<AdNetwork> network_;
    AdEventQueue queue_;
    AdEventQueue delivering_;  // the frame's reports; its lists keep their room for the next frame
};

}  // namespace kl

KL_ENUM(kl::AdFormat, {"Banner", kl::AdFormat::Banner}, {"Interstitial", kl::AdFormat::Interstitial},
        {"Rewarded", kl::AdFormat::Rewarded});
KL_ENUM(kl::AdEventKind, {"Loaded", kl::AdEventKind::Loaded}, {"LoadFailed", kl::AdEventKind::LoadFailed},
        {"Displayed", kl::AdEventKind::Displayed}, {"DisplayFailed", kl::AdEventKind::DisplayFailed},
        {"Clicked", kl::AdEventKind::Clicked}, {"RevenuePaid", kl::AdEventKind::RevenuePaid},
        {"Hidden", kl::AdEventKind::Hidden}, {"ReceivedReward", kl::AdEventKind::ReceivedReward},
        {"Expanded", kl::AdEventKind::Expanded}, {"Collapsed", kl::AdEventKind::Collapsed});
