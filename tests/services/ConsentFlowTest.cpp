// The consent decision, the window's flow, the settings panel and the manage-consent button.

#include <gtest/gtest.h>

#include "platform/assets/ContentPath.h"
#include "platform/core/Application.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "services/ConsentFixture.h"
#include "services/consent/ConsentSettingButton.h"
#include "services/consent/ConsentSettingUI.h"
#include "support/ScratchDir.h"

namespace kl::test {
namespace {

// Reads a stored preference, with -7 standing for "nothing stored". Consent is saved as 0 or 1, so
// a key that was never written can't be mistaken for a refusal.
int Stored(const char* key) {
    return Prefs::GetInt(key, -7);
}

// Follows a first launch from question to answer. Until the press on Accept nothing is stored and
// no event is raised; the press then stores both consents as 1, raises the event once, shows the
// banner and closes the window.
TEST_F(ConsentTest, FirstLaunchInARegionAsksAndVerifiesNothingUntilAccepted) {
    ConsentManager::VerifyConsentIfNeeded(Region(ConsentDialogState::Applies));
    ASSERT_TRUE(Window());
    EXPECT_EQ(Window()->GetGameObject()->name, "ConsentWindow");
    EXPECT_TRUE(Shown("Main"));
    EXPECT_FALSE(Shown("Explain"));
    EXPECT_FALSE(Shown("Settings"));
    EXPECT_FALSE(Shown("Fix Alert"));
    EXPECT_TRUE(ConsentManager::ConsentApplicable());

    Frames(120);  // the player reads; nothing starts meanwhile
    EXPECT_EQ(verified_, 0);
    EXPECT_FALSE(ConsentManager::ConsentVerified());
    EXPECT_EQ(Stored(ConsentManager::kConsentVerified), -7);

    Press("Main/Accept");
    EXPECT_EQ(verified_, 1);
    EXPECT_TRUE(ConsentManager::ConsentVerified());
    EXPECT_EQ(Stored(ConsentManager::kAnalyticsConsent), 1);
    EXPECT_EQ(Stored(ConsentManager::kAdvertisementConsent), 1);
    EXPECT_EQ(banner_->shown, 1);
    // The window stops being the current instance at once, but its object may remain until a frame
    // has run, so the search by name comes after Frames().
    EXPECT_FALSE(Window());
    Frames();
    EXPECT_FALSE(GameObject::Find("ConsentWindow"));

    // The next launch is verified silently.
    ConsentManager::VerifyConsentIfNeeded(Region(ConsentDialogState::Applies));
    EXPECT_FALSE(Window());
    // The count rises from 1 to 2 because each launch raises the event, even when the answer is
    // already stored and no window opens.
    EXPECT_EQ(verified_, 2);
}

// Each row ends in one of two ways: the window opens and the event waits, or the event is raised
// at once. What is stored depends on the region. Outside the regions both consents are saved as 1,
// but with an unknown region, or with consent switched off where it applies, verification passes
// without writing anything.
TEST_F(ConsentTest, TheDecisionByRegionAndSettings) {
    struct Case {
        ConsentDialogState state;
        bool gdpr, force;
        bool window;
        int storedVerified;  // -7: nothing stored
    };
    // The expected result of the forced row differs by build: in a debug build the window opens
    // and nothing is stored yet, in others the row behaves like a plain DoesNotApply.
    const bool debug = Application::IsDebugBuild();
    const Case cases[] = {
        {ConsentDialogState::Applies, true, false, true, -7},
        {ConsentDialogState::Applies, false, false, false, -7},
        {ConsentDialogState::DoesNotApply, true, false, false, 1},
        {ConsentDialogState::DoesNotApply, false, false, false, 1},
        {ConsentDialogState::Unknown, true, false, false, -7},
        // Forcing the window everywhere is a development switch: debug builds only.
        {ConsentDialogState::DoesNotApply, true, true, debug, debug ? -7 : 1},
        {ConsentDialogState::Unknown, false, true, false, -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "state " << int(c.state) << " gdpr " << c.gdpr << " force " << c.force);
        // Starting again gives each row empty preferences; otherwise a 1 stored by one row would
        // show up in the next, which may expect -7.
        Start({c.gdpr, c.force});
        ConsentManager::VerifyConsentIfNeeded(Region(c.state));
        EXPECT_EQ(Window() != nullptr, c.window);
        EXPECT_EQ(verified_, c.window ? 0 : 1);
        EXPECT_EQ(Stored(ConsentManager::kConsentVerified), c.storedVerified);
        if (c.storedVerified == 1) {
            EXPECT_EQ(Stored(ConsentManager::kAnalyticsConsent), 1);
            EXPECT_EQ(Stored(ConsentManager::kAdvertisementConsent), 1);
        }
    }
}

// The toggles save their value as soon as they are pressed, while verification waits for Accept.
// If any toggle is off at that point, Accept opens the alert instead of finishing, and only
// Confirm completes it. The test ends with advertising on and analytics off to show that the two
// values are kept apart.
TEST_F(ConsentTest, AcceptingWithAToggleOffAsksToConfirmThenStoresExactlyTheToggles) {
    ConsentManager::VerifyConsentIfNeeded(Region(ConsentDialogState::Applies));
    Press("Main/Settings");
    ASSERT_TRUE(Shown("Settings"));
    // On the first question the panel leads back to the main page. It offers Close instead when
    // opened from the manage button, as ReopeningTheSettingsHidesTheBannerAndClosingShowsIt
    // checks.
    EXPECT_TRUE(Shown("Settings/Back"));
    EXPECT_FALSE(Shown("Settings/Close"));

    auto* toggle = Part("Settings/Advertising/Toggle");
    ASSERT_TRUE(toggle);
    auto* ui = Part("Settings")->GetComponent<ConsentSettingUI>();
    Frames();  // the panel binds its toggles when it starts
    EXPECT_EQ(toggle->GetComponent<Image>()->color, ui->spriteToggleOn);
    Press("Settings/Advertising/Toggle");
    // Already stored as 0 although nothing has been accepted yet.
    EXPECT_EQ(Stored(ConsentManager::kAdvertisementConsent), 0);
    EXPECT_FALSE(ConsentManager::HasAdvertisementConsent());
    EXPECT_EQ(toggle->GetComponent<Image>()->color, ui->spriteToggleOff);
    EXPECT_EQ(toggle->GetComponentInChildren<Text>()->text, "OFF");

    Press("Settings/Back");
    Press("Main/Accept");
    EXPECT_TRUE(Shown("Fix Alert"));
    EXPECT_FALSE(Shown("Main"));
    EXPECT_FALSE(Shown("Settings"));
    EXPECT_TRUE(Window());
    EXPECT_EQ(verified_, 0);
    EXPECT_FALSE(ConsentManager::ConsentVerified());

    // Going back to change it, then turning it on again, accepts at once.
    Press("Fix Alert/Change");
    Press("Settings/Advertising/Toggle");
    // Advertising has just returned to 1 and this press takes analytics to 0, so the next Accept
    // raises the alert again.
    Press("Settings/Analytics/Toggle");
    Press("Settings/Back");
    Press("Main/Accept");
    ASSERT_TRUE(Shown("Fix Alert"));
    Press("Fix Alert/Confirm");
    EXPECT_EQ(verified_, 1);
    EXPECT_EQ(Stored(ConsentManager::kConsentVerified), 1);
    EXPECT_EQ(Stored(ConsentManager::kAnalyticsConsent), 0);
    EXPECT_EQ(Stored(ConsentManager::kAdvertisementConsent), 1);
    EXPECT_FALSE(Window());
}

TEST_F(ConsentTest, WithConsentOffInTheSettingsBothQueriesAnswerYes) {
    for (const bool gdpr : {false, true})
        for (const int stored : {-1, 0, 1}) {
            SCOPED_TRACE(::testing::Message() << "gdpr " << gdpr << " stored " << stored);
            Start({gdpr, false});
            if (stored >= 0) {
                ConsentManager::SetAnalyticsConsent(stored == 1);
                ConsentManager::SetAdvertisementConsent(stored == 1);
            }
            // Of the six combinations only one is a no: consent enabled in the settings with a
            // stored 0. Nothing stored (-1) counts as yes, and with the setting off even a stored
            // 0 is ignored.
            const bool expected = !gdpr || stored != 0;
            EXPECT_EQ(ConsentManager::HasAnalyticsConsent(), expected);
            EXPECT_EQ(ConsentManager::HasAdvertisementConsent(), expected);
        }
}

// Builds the button while its object is inactive, so ConsentSettingButton doesn't wake before the
// image and the button are in place. After the final activation the component may hide its own
// object again, so ActiveSelf on the result shows its decision.
GameObject* ManageButton() {
    GameObject* go = GameObject::Create("Manage Consent");
    go->SetActive(false);
    go->AddComponent<RectTransform>();
    go->AddComponent<Image>();
    go->AddComponent<Button>();
    go->AddComponent<ConsentSettingButton>();
    go->SetActive(true);
    return go;
}

TEST_F(ConsentTest, TheManageButtonStaysHiddenForPlayersNeverAsked) {
    GameObject* button = ManageButton();
    EXPECT_FALSE(button->ActiveSelf());
    // Verified silently outside the regions: still never asked.
    ConsentManager::VerifyConsentIfNeeded(Region(ConsentDialogState::DoesNotApply));
    EXPECT_FALSE(button->ActiveSelf());

    Start({});
    // Start replaced the engine, and the earlier button went with it, so the old pointer must not
    // be used any more.
    button = ManageButton();
    ConsentManager::VerifyConsentIfNeeded(Region(ConsentDialogState::Applies));
    EXPECT_FALSE(button->ActiveSelf());  // shown once the verification completes
    Press("Main/Accept");
    EXPECT_TRUE(button->ActiveSelf());
}

TEST_F(ConsentTest, ReopeningTheSettingsHidesTheBannerAndClosingShowsIt) {
    // Both values are set before the button is made because it decides on its visibility when it
    // wakes: the player must have been in a region where consent applies and must have answered.
    ConsentManager::SetConsentStatus(true, true, true);
    ConsentManager::SetConsentApplicable(true);
    GameObject* button = ManageButton();
    ASSERT_TRUE(button->ActiveSelf());

    button->GetComponent<Button>()->onClick.Invoke();
    EXPECT_EQ(banner_->hidden, 1);
    EXPECT_EQ(banner_->shown, 0);
    ASSERT_TRUE(Window());
    EXPECT_TRUE(Shown("Settings"));
    EXPECT_FALSE(Shown("Main"));
    EXPECT_FALSE(Shown("Settings/Back"));
    EXPECT_TRUE(Shown("Settings/Close"));

    // A second press while it is open keeps one window.
    button->GetComponent<Button>()->onClick.Invoke();
    // A second window that was created and then dropped would have gone by the end of this frame,
    // so the count sees the settled state.
    Frames();
    int windows = 0;
    engine_->ForEachGameObject([&](GameObject* go) { windows += go->name == "ConsentWindow"; }, true);
    EXPECT_EQ(windows, 1);

    Frames();
    Press("Settings/Analytics/Toggle");
    EXPECT_EQ(Stored(ConsentManager::kAnalyticsConsent), 0);
    Press("Settings/Close");
    // Closing brings the banner back once, matching the single hide at the start; the second press
    // on the manage button didn't open a new window.
    EXPECT_EQ(banner_->shown, 1);
    EXPECT_FALSE(Window());
    EXPECT_EQ(verified_, 0);  // verification is not raised again
    EXPECT_TRUE(ConsentManager::ConsentVerified());
}

TEST_F(ConsentTest, ThePanelsNavigateAsAuthored) {
    ConsentManager::VerifyConsentIfNeeded(Region(ConsentDialogState::Applies));
    Press("Main/Learn More");
    EXPECT_TRUE(Shown("Explain"));
    EXPECT_FALSE(Shown("Main"));
    Press("Explain/Back");
    EXPECT_TRUE(Shown("Main"));
    Press("Main/Learn More");
    // Accept on the explanation page does the same as Accept on the main page: with no toggle
    // turned off, it verifies without an alert.
    Press("Explain/Accept");
    EXPECT_EQ(verified_, 1);
    EXPECT_FALSE(Window());
}

// The match value goes by the longer side over the shorter, so 1080x2700 and 2700x1080 get the
// same 0.6. In these rows 2300/1080, about 2.13, still gives 0, 2400/1080, about 2.22, gives 0.8,
// and 2700/1080, exactly 2.5, gives 0.6.
TEST_F(ConsentTest, TallScreensMatchMoreOfTheWidth) {
    struct Case {
        int w, h;
        float match;
    };
    for (const Case c : {Case{540, 960, 0.0f}, Case{1080, 2400, 0.8f}, Case{1080, 2700, 0.6f},
                         Case{2700, 1080, 0.6f}, Case{1080, 2300, 0.0f}}) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
        Start({});
        // The size is set after Start, which resets it to 540x960, and before the window opens, so
        // the scaler sees the size under test.
        Screen::SetSize(c.w, c.h);
        ConsentManager::VerifyConsent(false);
        ASSERT_TRUE(Window());
        EXPECT_FLOAT_EQ(Window()->GetComponent<CanvasScaler>()->matchWidthOrHeight, c.match);
    }
    Screen::SetSize(540, 960);
}

TEST_F(ConsentTest, AMissingWindowSettlesNothingAndSaysWhy) {
    test::ScratchDir emptyContent;
    const auto previous = Content::Root();
    // An empty content folder makes the window's prefab impossible to load. The root is shared
    // state, so it is put back at the end; the checks in between are EXPECT, which lets the test
    // go on to that line even when one fails.
    Content::SetRoot(emptyContent.Path());
    LogCapture log;
    ConsentManager::VerifyConsentIfNeeded(Region(ConsentDialogState::Applies));
    EXPECT_FALSE(Window());
    EXPECT_EQ(verified_, 0);
    EXPECT_FALSE(ConsentManager::ConsentVerified());
    // Consent isn't marked as applicable when no window could open.
    EXPECT_FALSE(ConsentManager::ConsentApplicable());
    EXPECT_TRUE(log.Contains("Prefabs/ConsentWindow"));

    ConsentManager::ShowConsentManageWindow();
    EXPECT_EQ(banner_->hidden, 1);
    EXPECT_EQ(banner_->shown, 1);  // nothing opened, so the banner comes back
    Content::SetRoot(previous);
}

}  // namespace
}  // namespace kl::test
