#pragma once
// The ads facade on a scripted network, in a throw-away content root whose settings each test
// chooses. One frame is 1/60 s of game and real time.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "platform/assets/AssetSystem.h"
#include "platform/assets/ContentPath.h"
#include "platform/core/Application.h"
#include "platform/core/Engine.h"
#include "platform/input/InputState.h"
#include "platform/prefs/Prefs.h"
#include "platform/sdk/ScriptedAdNetwork.h"
#include "services/ads/AdManager.h"
#include "services/analytics/AutoInitializer.h"
#include "services/consent/ConsentManager.h"
#include "support/ScratchDir.h"

namespace kl::test {

constexpr const char* kBannerId = "banner-unit";
constexpr const char* kInterstitialId = "interstitial-unit";
constexpr const char* kRewardedId = "rewarded-unit";

struct AdsContent {
    bool enableAds = true;
    std::string releasePhase = "SoftLaunch";
    bool gdprConsentEnabled = false;
    bool resetTimeIntervalOnRewardedAd = true;
    /// The analytics services with their on-disk outbox; the exhaustive ad-event tests leave them out.
    bool analytics = true;
};

class AdsWorld {
public:
    explicit AdsWorld(const AdsContent& content = {}) {
        Application::SetHeadless(true);
        Screen::SetSize(540, 960);
        previousRoot_ = Content::Root();
        const std::string settings =
            R"({"format": 1, "type": "AdSettings", "fields": {"enableAds": )" + Bool(content.enableAds) +
            R"(, "bannerAdUnitIdAndroid": ")" + kBannerId + R"(", "interstitialAdUnitIdAndroid": ")" +
            kInterstitialId + R"(", "rewardedAdUnitIdAndroid": ")" + kRewardedId +
            R"(", "resetTimeIntervalOnRewardedAd": )" + Bool(content.resetTimeIntervalOnRewardedAd) + "}}";
        const std::string app =
            R"({"format": 1, "type": "AppSettings", "fields": {"currentReleasePhase": ")" +
            content.releasePhase + R"(", "gdprConsentEnabled": )" + Bool(content.gdprConsentEnabled) + "}}";
        root_ = ContentRoot(settings, app);
        Content::SetRoot(root_);
        // Shared by the worlds of the same settings: a world starts with an empty outbox.
        std::filesystem::remove_all(DataDir());
        Application::SetPersistentDataPath(DataDir());
        Prefs::UseMemory();
        AdManager::ResetProcessState();
        engine = std::make_unique<Engine>();
        network = std::make_shared<ScriptedAdNetwork>();
        engine->GetSystem<AdNetworkService>().SetNetwork(network);
        // The game's start-up: the facade and the analytics services.
        if (content.analytics) AutoInitializer::InitializeWrenfoldSdks();
        ads = AdManager::Instance();
        engine->Frame();  // Start: the network is asked to initialise
    }
    ~AdsWorld() {
        engine.reset();
        Prefs::Close();
        Content::SetRoot(previousRoot_);
    }

    /// The network initialises outside the consent regions: consent settles and loading starts.
    void Verify(ConsentDialogState region = ConsentDialogState::DoesNotApply) {
        network->ReportInitialized(region);
        engine->Frame();
    }
    void Raise(AdEventKind kind, AdFormat format, int errorCode = 0) {
        const char* id = format == AdFormat::Banner         ? kBannerId
                         : format == AdFormat::Interstitial ? kInterstitialId
                                                            : kRewardedId;
        network->Raise(kind, format, id, errorCode);
        engine->Frame();
    }
    void Seconds(double s) { engine->RunFrames(static_cast<int64_t>(std::llround(s * 60))); }
    /// A run of the given length: the clock starts and stops around it, as the level session does.
    void PlayRun(double s) {
        AdManager::LogPlaySession();
        AdManager::StartGameTimer();
        Seconds(s);
        AdManager::StopGameTimer();
    }
    std::string DataDir() const { return root_ + "/data"; }

    std::unique_ptr<Engine> engine;
    std::shared_ptr<ScriptedAdNetwork> network;
    AdManager* ads = nullptr;

private:
    static std::string Bool(bool b) { return b ? "true" : "false"; }
    // One content root per choice of settings, kept for the test program's life (tests that make
    // thousands of worlds share it).
    static std::string ContentRoot(const std::string& adSettings, const std::string& appSettings) {
        static std::map<std::string, std::unique_ptr<kl::test::ScratchDir>> roots;
        auto& dir = roots[adSettings + appSettings];
        if (!dir) {
            dir = std::make_unique<kl::test::ScratchDir>();
            Write(dir->Path(), "resources/Settings/AdSettings.json", adSettings);
            Write(dir->Path(), "resources/Settings/AppSettings.json", appSettings);
        }
        return dir->Path();
    }
    static void Write(const std::string& root, const std::string& path, const std::string& text) {
        const auto file = std::filesystem::path(root) / path;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    std::string root_;
    std::filesystem::path previousRoot_;
};

}  // namespace kl::test
