/*
 * Stands between the code under test and the test. Calls from the game side are logged as text and
 * change the ready flags, while the test scripts answers with ReportInitialized and Raise, which
 * fill two pending lists. Update hands those lists to the queue and empties them. No answer comes
 * by itself: after a load or show call nothing is posted until the test raises it.
 */
#pragma once
/// An ad network for tests: records every call, holds what a test says is loaded, and posts the
/// events a test scripts, delivered like a real network's at the next poll.

#include <string>
#include <vector>

#include "platform/sdk/AdNetwork.h"

namespace kl {

class ScriptedAdNetwork final : public AdNetwork {
public:
    std::string_view MediationName() const override { return "Scripted Network"; }
    // Leaves `initialized` alone; ReportInitialized sets it, so a test can hold the network in the
    // state between the two.
    void Initialize(const std::string& sdkKey) override {
        calls.push_back("Initialize");
        keyGiven = sdkKey;
    }
    bool IsInitialized() const override { return initialized; }
    // Not logged in `calls`; the value goes into the AdInfo of events raised later.
    void SetHasUserConsent(bool consent) override { hasUserConsent = consent; }

    void CreateBanner(const std::string& id, const BannerOptions& options) override {
        calls.push_back("CreateBanner " + id);
        banner = options;
    }
    void ShowBanner(const std::string& id) override { calls.push_back("ShowBanner " + id); }
    void HideBanner(const std::string& id) override { calls.push_back("HideBanner " + id); }

    void LoadInterstitial(const std::string& id) override { calls.push_back("LoadInterstitial " + id); }
    // One flag serves the whole format, whatever the unit id.
    bool IsInterstitialReady(const std::string&) const override { return interstitialReady; }
    // Showing uses up the loaded ad: another Loaded must be raised before the format reads ready
    // again.
    void ShowInterstitial(const std::string& id) override {
        calls.push_back("ShowInterstitial " + id);
        interstitialReady = false;
    }

    void LoadRewardedAd(const std::string& id) override { calls.push_back("LoadRewardedAd " + id); }
    bool IsRewardedAdReady(const std::string&) const override { return rewardedReady; }
    void ShowRewardedAd(const std::string& id) override {
        calls.push_back("ShowRewardedAd " + id);
        rewardedReady = false;
    }

    void Update(AdEventQueue& queue) override {
        // Initialization answers go out ahead of ad events, even if an ad event was raised first.
        for (const AdSdkConfiguration& c : pendingInitialized) queue.PostInitialized(c);
        pendingInitialized.clear();
        for (AdEvent& e : pending) queue.Post(std::move(e));
        pending.clear();
    }

    // ---- scripting ----
    void ReportInitialized(ConsentDialogState region) {
        // The flag changes at once; the event waits for Update.
        initialized = true;
        pendingInitialized.push_back({region});
    }
    /// Posts an event; Loaded also makes the format ready, as a network's would.
    void Raise(AdEventKind kind, AdFormat format, const std::string& unitId, int errorCode = 0) {
        AdEvent e;
        e.kind = kind;
        e.format = format;
        e.adUnitId = unitId;
        e.info = AdInfo{unitId, format, "Scripted Network", "creative-1", 0.01, hasUserConsent};
        // A failed load has no ad to describe, so its info is dropped; a failed display keeps it.
        if (kind == AdEventKind::LoadFailed || kind == AdEventKind::DisplayFailed) {
            e.error = AdErrorInfo{errorCode, "scripted"};
            if (kind == AdEventKind::LoadFailed) e.info.reset();
        }
        if (kind == AdEventKind::ReceivedReward) e.reward = {"coins", 1};
        // Readiness changes here, before Update delivers the event, so a query between the two
        // already sees the ad.
        if (kind == AdEventKind::Loaded) {
            if (format == AdFormat::Interstitial) interstitialReady = true;
            if (format == AdFormat::Rewarded) rewardedReady = true;
        }
        pending.push_back(std::move(e));
    }
    /// How many recorded calls start with this text ("LoadInterstitial").
    size_t CallCount(const std::string& prefix) const {
        size_t n = 0;
        // rfind at position 0 matches only the start of an entry. "Show" would count banner,
        // interstitial and rewarded shows together.
        for (const std::string& c : calls) n += c.rfind(prefix, 0) == 0;
        return n;
    }

    std::vector<std::string> calls;
    std::string keyGiven;
    BannerOptions banner;
    bool initialized = false;
    bool hasUserConsent = true;
    bool interstitialReady = false;
    bool rewardedReady = false;
    std::vector<AdSdkConfiguration> pendingInitialized;
    std::vector<AdEvent> pending;
};

}  // namespace kl
