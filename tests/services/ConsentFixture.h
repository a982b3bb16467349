#pragma once
// A fresh engine with an in-memory preference store, the app settings of the test, a fake banner in
// the registry, and a count of consent-verified events.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/assets/AssetSystem.h"
#include "platform/assets/EngineTypes.h"
#include "platform/core/Engine.h"
#include "platform/input/InputState.h"
#include "platform/prefs/Prefs.h"
#include "platform/ui/Selectable.h"
#include "services/consent/ConsentLinks.h"
#include "services/consent/ConsentManager.h"
#include "services/consent/ConsentWindow.h"
#include "services/settings/AppSettings.h"

namespace kl::test {

class FakeBanner final : public Behaviour, public IConsentBanner {
public:
    void DeclareImplementations(Implementations& out) override { out.Add<IConsentBanner>(this); }
    void ShowBanner() override { ++shown; }
    void HideBanner() override { ++hidden; }
    int shown = 0, hidden = 0;
};

struct ConsentSettings {
    bool gdprConsentEnabled = true;
    bool forceGdprOnAllRegions = false;
};

class ConsentTest : public ::testing::Test {
protected:
    void SetUp() override { Start({}); }
    void TearDown() override { ConsentManager::OnConsentVerifiedEvent.Remove(listener_); }

    /// The app settings are read once per engine: tests that need others start again.
    void Start(ConsentSettings s) {
        if (listener_) ConsentManager::OnConsentVerifiedEvent.Remove(listener_);
        banner_ = nullptr;
        engine_.reset();
        engine_ = std::make_unique<Engine>();
        RegisterEngineTypes();
        Screen::SetSize(540, 960);
        Prefs::UseMemory();
        auto settings = std::make_unique<AppSettings>();
        settings->gdprConsentEnabled = s.gdprConsentEnabled;
        settings->forceGdprOnAllRegions = s.forceGdprOnAllRegions;
        AssetSystem::Current().Adopt("resources/" + std::string(AppSettings::kResourcePath) + ".json",
                                     std::move(settings));
        banner_ = GameObject::Create("Banner")->AddComponent<FakeBanner>();
        verified_ = 0;
        listener_ = ConsentManager::OnConsentVerifiedEvent.Add([this] { ++verified_; });
    }

    static AdSdkConfiguration Region(ConsentDialogState state) { return AdSdkConfiguration{state}; }
    static ConsentWindow* Window() { return ConsentWindow::instance.Get(); }

    /// The window's object at a path of names below it ("Main/Accept").
    static GameObject* Part(const std::string& path) {
        ConsentWindow* w = Window();
        return w ? GameObject::Find("ConsentWindow/" + path) : nullptr;
    }
    static bool Shown(const std::string& path) {
        GameObject* go = Part(path);
        return go && go->ActiveInHierarchy();
    }
    /// Presses a button of the window as a player could: only one that is on screen.
    static void Press(const std::string& path) {
        GameObject* go = Part(path);
        ASSERT_TRUE(go) << path;
        ASSERT_TRUE(go->ActiveInHierarchy()) << path << " is not on screen";
        auto* button = go->GetComponent<Button>();
        ASSERT_TRUE(button) << path;
        button->onClick.Invoke();
    }
    void Frames(int n = 1) { engine_->RunFrames(n); }

    std::unique_ptr<Engine> engine_;
    FakeBanner* banner_ = nullptr;
    int verified_ = 0;
    ListenerId listener_ = 0;
};

}  // namespace kl::test
