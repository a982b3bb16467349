#pragma once
// Reports every ad event to the game-analytics service: an action, the ad type, the mediation
// platform and the placement, plus the error kind of a failure. Reports are sent only once the
// game-analytics service has started (after consent, and only with analytics consent).

#include <optional>
#include <string_view>

#include "platform/core/Component.h"
#include "platform/core/Implementers.h"
#include "platform/sdk/AdNetwork.h"

namespace kl {

enum class AdAction : uint8_t { Request, Loaded, Show, FailedShow, Clicked, RewardReceived };
enum class AdErrorKind : uint8_t { Undefined, Unknown, Offline, NoFill, UnableToPrecache };

std::string_view AdActionName(AdAction action);
std::string_view AdErrorKindName(AdErrorKind kind);
/// The analytics error kind of a network error code.
AdErrorKind AdErrorKindOf(int code);
/// "Banner", "Interstitial", "RewardedVideo".
std::string_view AdTypeName(AdFormat format);

class AdImpressionReporting final : public Behaviour {
public:
    static inline Published<AdImpressionReporting> instance;

    /// The facade's steps: a load asked for, the banner shown.
    void ReportRequest(AdFormat format);
    void ReportBannerShown();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void DeclareImplementations(Implementations& out) override { out.Add<AdImpressionReporting>(this); }

private:
    void OnAdEvent(const AdEvent& e);
    void Send(AdAction action, AdFormat format, std::optional<AdErrorKind> error = {});

    bool duplicate_ = false;
    ListenerId listener_ = 0;
};

}  // namespace kl

KL_ENUM(kl::AdAction, {"Request", kl::AdAction::Request}, {"Loaded", kl::AdAction::Loaded},
        {"Show", kl::AdAction::Show}, {"FailedShow", kl::AdAction::FailedShow},
        {"Clicked", kl::AdAction::Clicked}, {"RewardReceived", kl::AdAction::RewardReceived});
KL_ENUM(kl::AdErrorKind, {"Undefined", kl::AdErrorKind::Undefined}, {"Unknown", kl::AdErrorKind::Unknown},
        {"Offline", kl::AdErrorKind::Offline}, {"NoFill", kl::AdErrorKind::NoFill},
        {"UnableToPrecache", kl::AdErrorKind::UnableToPrecache});
