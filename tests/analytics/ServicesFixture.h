#pragma once
// The analytics services in an engine, brought up as the game does, over a throw-away content root
// whose app and analytics settings each test chooses. The player's consent choice is stored (with
// analytics consent unless the test says otherwise) but not yet verified in this run: the SDKs start
// when the test raises the verification.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/ContentPath.h"
#include "platform/core/Application.h"
#include "platform/core/Engine.h"
#include "platform/input/InputState.h"
#include "platform/prefs/Prefs.h"
#include "platform/sdk/AnalyticsOutbox.h"
#include "platform/sdk/AnalyticsPipeline.h"
#include "platform/sdk/ScriptedAdNetwork.h"
#include "services/ads/AdManager.h"
#include "services/analytics/AutoInitializer.h"
#include "services/consent/ConsentManager.h"
#include "support/ScratchDir.h"

namespace kl::test {

struct ServicesContent {
    /// Extra fields of the app settings ("appAnalyticsSdkEnabled": true, …).
    std::string appFields = R"("gdprConsentEnabled": true)";
    std::string analyticsFields;
};

class ServicesWorld {
public:
    explicit ServicesWorld(const ServicesContent& content = {}, bool analyticsConsent = true,
                           const std::string& dataDir = {})
        : dataDir_(dataDir.empty() ? root_ / "data" : dataDir) {
        Application::SetHeadless(true);
        Screen::SetSize(540, 960);
        previousRoot_ = Content::Root();
        Write("resources/Settings/AppSettings.json",
              R"({"format": 1, "type": "AppSettings", "fields": {)" + content.appFields +
                  R"(, "remoteConfigAdTimerVariables": [{"variableName": "quick_ad_time", "dataType": "Long",
                  "variableValue": 10}, {"variableName": "interstitial_ad_interval", "dataType": "Long",
                  "variableValue": 25}]}})");
        Write("resources/Settings/AnalyticsSettings.json",
              R"({"format": 1, "type": "AnalyticsSettings", "fields": {)" + content.analyticsFields + "}}");
        Write("resources/SdkReport-Android.txt", R"({"sdkDetails": "alpha;beta;;gamma"})");
        Content::SetRoot(root_.Path());
        Application::SetPersistentDataPath(dataDir_);
        Prefs::UseMemory();
        AdManager::ResetProcessState();
        ConsentManager::SetConsentStatus(false, analyticsConsent, true);
        engine = std::make_unique<Engine>();
        network = std::make_shared<ScriptedAdNetwork>();
        engine->GetSystem<AdNetworkService>().SetNetwork(network);
        AutoInitializer::InitializeWrenfoldSdks();
        engine->RunFrames(3);  // Start, the dependency answer, the first fetch
    }
    ~ServicesWorld() {
        engine.reset();
        Prefs::Close();
        Content::SetRoot(previousRoot_);
    }

    /// The stored events of one service, oldest first.
    std::vector<nlohmann::ordered_json> Events(const std::string& service) const {
        std::vector<nlohmann::ordered_json> out;
        for (const auto& e : AnalyticsPipeline::Current().Outbox().All())
            if (e.event["service"] == service) out.push_back(e.event);
        return out;
    }
    const std::string& DataDir() const { return dataDir_; }

    std::unique_ptr<Engine> engine;
    std::shared_ptr<ScriptedAdNetwork> network;

private:
    void Write(const std::string& path, const std::string& text) {
        const auto file = std::filesystem::path(root_.Path()) / path;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    kl::test::ScratchDir root_;
    std::string dataDir_;
    std::filesystem::path previousRoot_;
};

}  // namespace kl::test
