// The level session's coins and always-visible HUD controls: the coin counter, the settings panel
// with its two toggles, and the shop button with its counter and dot.

#include "game/karts/KartController.h"
#include "game/particles/ParticleSequence.h"
#include "game/session/HudTweens.h"
#include "game/session/LevelBehaviour.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/prefs/Prefs.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Selectable.h"
#include "services/ads/AdManager.h"
#include "uif/LongExt.h"

namespace kl {

// Each entry pairs a name string with a member pointer. The compiler checks the pointer but not
// the string, so renaming a member leaves the registered name as it was. Working state such as
// shopOpen_, backLinked_, countFrom_ and bonusPaid_ is not registered here; the methods set it
// while the level runs.
KL_REGISTER_TYPE(LevelBehaviour, "LevelBehaviour") {
    b.Field("levelFailedUIAppearDelay", &LevelBehaviour::levelFailedUIAppearDelay)
        .Field("completedBlockColor", &LevelBehaviour::completedBlockColor)
        .Field("currentBlockColor", &LevelBehaviour::currentBlockColor)
        .Field("theme_UI_Definition", &LevelBehaviour::theme_UI_Definition)
        .Field("themeBlocks", &LevelBehaviour::themeBlocks)
        .Field("levelStartUIOn", &LevelBehaviour::levelStartUIOn)
        .Field("levelStartUIOff", &LevelBehaviour::levelStartUIOff)
        .Field("coinPerKart", &LevelBehaviour::coinPerKart)
        .Field("thisLevelCoin", &LevelBehaviour::thisLevelCoin)
        .Field("endBlockReachBonus", &LevelBehaviour::endBlockReachBonus)
        .Field("playerMoveSpeedAtFinal", &LevelBehaviour::playerMoveSpeedAtFinal)
        .Field("overrideFinalCamera", &LevelBehaviour::overrideFinalCamera)
        .Field("useAdvancedOverride", &LevelBehaviour::useAdvancedOverride)
        .Field("targetFOV", &LevelBehaviour::targetFOV)
        .Field("SmoothTime", &LevelBehaviour::SmoothTime)
        .Field("zoom", &LevelBehaviour::zoom)
        .Field("positionalOffset", &LevelBehaviour::positionalOffset)
        .Field("useRotationalOffset", &LevelBehaviour::useRotationalOffset)
        .Field("rotationalOffset", &LevelBehaviour::rotationalOffset)
        .Field("mode", &LevelBehaviour::mode)
        .Field("cameraRotateSpeed", &LevelBehaviour::cameraRotateSpeed)
        .Field("willFollow", &LevelBehaviour::willFollow)
        .Field("willOrient", &LevelBehaviour::willOrient)
        .Field("camFinalPosition", &LevelBehaviour::camFinalPosition)
        .Field("firstRing", &LevelBehaviour::firstRing)
        .Field("endParticleSequenceRunner", &LevelBehaviour::endParticleSequenceRunner)
        .Field("levelCompletedUI", &LevelBehaviour::levelCompletedUI)
        .Field("levelCompletedUI_noMeta", &LevelBehaviour::levelCompletedUI_noMeta)
        .Field("unlockAsYouPlayUI", &LevelBehaviour::unlockAsYouPlayUI)
        .Field("unlockAsYouPlayNewItemText", &LevelBehaviour::unlockAsYouPlayNewItemText)
        .Field("unlockAsYouPlayNewItemText2", &LevelBehaviour::unlockAsYouPlayNewItemText2)
        .Field("getxBonusLeft", &LevelBehaviour::getxBonusLeft)
        .Field("getxBonusRight", &LevelBehaviour::getxBonusRight)
        .Field("getxBonusMover", &LevelBehaviour::getxBonusMover)
        .Field("getxBonusTxt", &LevelBehaviour::getxBonusTxt)
        .Field("getxBonusCountTxt", &LevelBehaviour::getxBonusCountTxt)
        .Field("coinToAddTxt", &LevelBehaviour::coinToAddTxt)
        .Field("cartForBonusTxtNoMeta", &LevelBehaviour::cartForBonusTxtNoMeta)
        .Field("coinToAddTxtNoMeta", &LevelBehaviour::coinToAddTxtNoMeta)
        .Field("get3XCoinBtn", &LevelBehaviour::get3XCoinBtn)
        .Field("nextLevelBtn", &LevelBehaviour::nextLevelBtn)
        .Field("nextLevelBtn_noMeta", &LevelBehaviour::nextLevelBtn_noMeta)
        .Field("settingsToggleOn", &LevelBehaviour::settingsToggleOn)
        .Field("settingsToggleOff", &LevelBehaviour::settingsToggleOff)
        .Field("gameBoardUI", &LevelBehaviour::gameBoardUI)
        .Field("tapToStart", &LevelBehaviour::tapToStart)
        .Field("tapToStartText", &LevelBehaviour::tapToStartText)
        .Field("levelNoTxt", &LevelBehaviour::levelNoTxt)
        .Field("levelBarUI", &LevelBehaviour::levelBarUI)
        .Field("levelBarImage", &LevelBehaviour::levelBarImage)
        .Field("themeUI", &LevelBehaviour::themeUI)
        .Field("themeThumb", &LevelBehaviour::themeThumb)
        .Field("notificationThumb", &LevelBehaviour::notificationThumb)
        .Field("levelFailedUI", &LevelBehaviour::levelFailedUI)
        .Field("tapToRestart", &LevelBehaviour::tapToRestart)
        .Field("percentCompletedTxt", &LevelBehaviour::percentCompletedTxt)
        .Field("revivePanel", &LevelBehaviour::revivePanel)
        .Field("revivePanelImage", &LevelBehaviour::revivePanelImage)
        .Field("reviveAdTransform", &LevelBehaviour::reviveAdTransform)
        .Field("reviveFillImage", &LevelBehaviour::reviveFillImage)
        .Field("reviveBtn", &LevelBehaviour::reviveBtn)
        .Field("noThanksReviveBtn", &LevelBehaviour::noThanksReviveBtn)
        .Field("coinUI", &LevelBehaviour::coinUI)
        .Field("coinTxt", &LevelBehaviour::coinTxt)
        .Field("coinImage", &LevelBehaviour::coinImage)
        .Field("settingsPanel", &LevelBehaviour::settingsPanel)
        .Field("settingsPanelInner", &LevelBehaviour::settingsPanelInner)
        .Field("settingsBtn", &LevelBehaviour::settingsBtn)
        .Field("settingBtnImage", &LevelBehaviour::settingBtnImage)
        .Field("crossBtnSetting", &LevelBehaviour::crossBtnSetting)
        .Field("hapticToggleBtn", &LevelBehaviour::hapticToggleBtn)
        .Field("hapticToggleImage", &LevelBehaviour::hapticToggleImage)
        .Field("soundsToggleBtn", &LevelBehaviour::soundsToggleBtn)
        .Field("soundsToggleImage", &LevelBehaviour::soundsToggleImage)
        .Field("openShopButton", &LevelBehaviour::openShopButton)
        .Field("openShopBtnImage", &LevelBehaviour::openShopBtnImage)
        .Field("openShopNotification", &LevelBehaviour::openShopNotification)
        .Field("unlockedItemCount", &LevelBehaviour::unlockedItemCount)
        .Field("levelCompletedTxt", &LevelBehaviour::levelCompletedTxt)
        .Field("levelCompletedTxt_noMeta", &LevelBehaviour::levelCompletedTxt_noMeta)
        .Field("shopCanvas", &LevelBehaviour::shopCanvas)
        .Field("previewWorld", &LevelBehaviour::previewWorld)
        .Field("shopPreviewRoot", &LevelBehaviour::shopPreviewRoot)
        .Field("gameboardCanvas", &LevelBehaviour::gameboardCanvas);
}

namespace {
// Replaces whatever listeners the button had, so wiring twice still gives one call per press. With
// two listeners a toggle would flip and flip straight back. Listeners attached elsewhere are
// dropped too, so these buttons belong to this class. An unset button is skipped.
void Listen(const Ref<Button>& button, std::function<void()> fn) {
    if (Button* b = button.Get()) {
        b->onClick.RemoveAllListeners();
        b->onClick.AddListener(std::move(fn));
    }
}
// An unset reference is skipped, so callers can name optional scene objects without checking them
// first.
void ShowObject(const Ref<GameObject>& go, bool on) {
    if (GameObject* g = go.Get()) g->SetActive(on);
}
}  // namespace

// ---- coins ----------------------------------------------------------------------------------------

int LevelBehaviour::CoinNumber() {
    // Despite reading like a getter this writes: it refreshes coinCount from Prefs on each call,
    // and a first call without the key creates it with 0. Prefs holds the balance and coinCount is
    // only a copy of it.
    if (!Prefs::HasKey(kCoinKey)) {
        coinCount = 0;
        Prefs::SetInt(kCoinKey, 0);
        return 0;
    }
    coinCount = Prefs::GetInt(kCoinKey, 0);
    return coinCount;
}

// Writes the store and the copy together but leaves coinTxt alone. The level-end code relies on
// that: it stores a payment first and lets the counter catch up afterwards. The value is stored as
// given, so sums should go through kl::AddCoins or ClampCoins before they get here.
void LevelBehaviour::SetCoinNumber(int coins) {
    Prefs::SetInt(kCoinKey, coins);
    coinCount = coins;
}

// The kl:: prefix is needed: inside the class the plain name finds this one-argument member and
// hides the free function. The balance is read fresh, so the amount is added to what is stored and
// not to an old copy.
void LevelBehaviour::AddCoins(int64_t amount) {
    SetCoins(kl::AddCoins(CoinNumber(), amount));
}

// Store first, then show: ShowCoins reads the balance back from Prefs and would otherwise draw the
// old one.
void LevelBehaviour::SetCoins(int coins) {
    SetCoinNumber(coins);
    ShowCoins();
}

// Takes no value from the caller; it shows what is stored. That makes it the right last step after
// a count up, whatever number the text had reached.
void LevelBehaviour::ShowCoins() {
    const int coins = CoinNumber();
    if (Text* t = coinTxt.Get()) t->text = LongExt::GetCoinUIString(static_cast<int32_t>(coins));
}

// The key stays in Prefs with the value 0, so CoinNumber finds it afterwards. The counter text is
// not redrawn here.
void LevelBehaviour::ClearCoin() {
    coinCount = 0;
    Prefs::SetInt(kCoinKey, 0);
}

// Uses the linked train when there is one and otherwise looks one up; with no train the result
// comes from 0 karts. The kart count is widened to 64 bits before the multiplication, so the
// product is not formed in 32 bits. With 4 karts and coinPerKart 5 the product is 20.
int LevelBehaviour::GetKartCoins() const {
    const ISessionTrain* train = con_ ? con_.Get() : Implementers::Find<ISessionTrain>();
    const int karts = train ? train->TrainKartCount() : 0;
    return kl::AddCoins(0, int64_t{karts} * coinPerKart);
}

// ---- settings ---------------------------------------------------------------------------------------

bool LevelBehaviour::IsHapticOn() const {
    // Haptics count as on until a choice is stored, because a missing key reads as 1.
    return Prefs::GetInt(Haptic::kSettingKey, 1) > 0;
}

// Off is stored as -1, not 0. The reader tests for a value above 0, so a stored 0 would also read
// as off.
void LevelBehaviour::SetHapticOn(bool on) {
    Prefs::SetInt(Haptic::kSettingKey, on ? 1 : -1);
}

bool LevelBehaviour::IsSoundOn() const {
    return Prefs::GetInt(Sound::kSettingKey, -1) > 0;
}

void LevelBehaviour::SetSoundOn(bool on) {
    Prefs::SetInt(Sound::kSettingKey, on ? 1 : -1);
}

// Reads the stored settings instead of taking them as arguments, so a toggle must store its new
// value before calling this.
void LevelBehaviour::SetToggleImages() {
    if (Image* img = hapticToggleImage.Get())
        img->color = IsHapticOn() ? settingsToggleOn : settingsToggleOff;
    if (Image* img = soundsToggleImage.Get()) img->color = IsSoundOn() ? settingsToggleOn : settingsToggleOff;
}

// Safe to call again, since Listen replaces the old listener. The call helper turns a method
// pointer into a click handler that holds a Ref and checks it at press time, so a press that comes
// after this object is gone does nothing.
void LevelBehaviour::WireHudButtons() {
    const Ref<LevelBehaviour> self(this);
    auto call = [self](void (LevelBehaviour::*fn)()) {
        return [self, fn] {
            if (LevelBehaviour* s = self.Get()) (s->*fn)();
        };
    };
    Listen(settingsBtn, call(&LevelBehaviour::OnSettingsButton));
    Listen(crossBtnSetting, call(&LevelBehaviour::OnSettingsClose));
    Listen(hapticToggleBtn, call(&LevelBehaviour::OnHapticToggle));
    Listen(soundsToggleBtn, call(&LevelBehaviour::OnSoundsToggle));
    Listen(openShopButton, call(&LevelBehaviour::OnOpenShop));
}

// The panel is switched on first, then its inner part grows from nothing to full size in a quarter
// of a second. Only x and y start at 0; z stays 1 throughout.
void LevelBehaviour::OnSettingsButton() {
    Haptic::UIVive();
    Sound::Play(GameSound::Button);
    ShowObject(settingsPanel, true);
    if (GameObject* inner = settingsPanelInner.Get()) {
        Transform* t = inner->GetTransform();
        t->SetLocalScale(Vector3(0, 0, 1));
        // Ends the tween of an earlier opening, so that closing and reopening quickly does not
        // leave two tweens writing the same scale.
        settingsScale_.Kill();
        settingsScale_ = Tweens::Scale(t, Vector3(1), 0.25f).SetLink(t);
    }
}

// Hides the panel at once with no shrinking. A grow tween still under way needs no care here,
// because the next opening kills it and sets the scale back to 0.
void LevelBehaviour::OnSettingsClose() {
    Haptic::UIVive();
    Sound::Play(GameSound::Button);
    ShowObject(settingsPanel, false);
}

void LevelBehaviour::OnHapticToggle() {
    // The press still vibrates when haptics were on before it.
    Haptic::UIVive();
    Sound::Play(GameSound::Button);
    // Flips the stored value, then repaints from it. With no key stored yet, haptics read as on,
    // so the first press stores -1 and the image takes the off colour.
    SetHapticOn(!IsHapticOn());
    SetToggleImages();
}

void LevelBehaviour::OnSoundsToggle() {
    Haptic::UIVive();
    SetSoundOn(!IsSoundOn());
    // Heard only when the sounds were just switched on.
    Sound::Play(GameSound::Button);
    SetToggleImages();
}

// ---- the shop button ---------------------------------------------------------------------------------

const UnlockableProducts* LevelBehaviour::Catalogue() const {
    // Null while no shop page is registered, so callers must check the result.
    const IShopPage* shop = Implementers::Find<IShopPage>();
    return shop ? shop->Catalogue() : nullptr;
}

// Gathers the status of each product button and lets SummariseShop weigh them against the current
// balance. Without a shop page the list is empty, but the counter and the dot are still written,
// so neither keeps an outdated state. Call it after the balance changes.
void LevelBehaviour::RefreshShopButtonUI() {
    std::vector<ShopButtonStatus> buttons;
    if (const IShopPage* shop = Implementers::Find<IShopPage>()) {
        const int n = shop->ProductButtonCount();
        for (int i = 0; i < n; ++i) buttons.push_back(shop->ProductButton(i));
    }
    const ShopButtonSummary summary = SummariseShop(buttons, CoinNumber());
    if (Text* t = unlockedItemCount.Get()) t->text = summary.CounterText();
    if (Image* dot = openShopNotification.Get()) dot->GetGameObject()->SetActive(summary.showNotification);
}

// Only hides the two objects and clears the flag. It does not take back the balance, the UI
// camera, the board canvas or the shop button; OnCloseShop does those.
void LevelBehaviour::HideShopThings() {
    ShowObject(shopCanvas, false);
    ShowObject(previewWorld, false);
    shopOpen_ = false;
}

// The callback sits behind a shared pointer because two handlers need the same one and both
// outlive this call. An empty callback is tolerated. Nothing here limits it to one report, so a
// caller that pays coins needs its own guard, as bonusPaid_ is for the x-bonus.
void LevelBehaviour::RewardedVideoAdCallAPI(std::function<void(bool)> onComplete) {
    auto done = std::make_shared<std::function<void(bool)>>(std::move(onComplete));
    AdManager::Instance()
        ->ShowRewardedWithCallback()
        .OnRewardedAdHidden([done](const std::string&, const std::optional<AdInfo>&) {
            if (*done) (*done)(true);
        })
        .OnRewardedAdDisplayFailed(
            [done](const std::string&, const std::optional<AdErrorInfo>&, const std::optional<AdInfo>&) {
                if (*done) (*done)(false);
            });
}

void LevelBehaviour::OnOpenShop() {
    IShopPage* shop = Implementers::Find<IShopPage>();
    if (!shop) return;  // the button shows its counter until the shop page exists
    Haptic::UIVive();
    Sound::Play(GameSound::Button);
    // Stays disabled until OnCloseShop, so a second press cannot add the UI camera to the stack
    // again while the shop is open.
    if (Button* b = openShopButton.Get()) b->SetInteractable(false);
    // Subscribes to the back event once per shop page, not once per opening; otherwise the third
    // opening would make one back press run OnCloseShop three times. If another page is found, the
    // handler on the old one is removed first, using the token kept in backPressed_.
    if (backLinked_.Get() != shop) {
        if (IShopPage* old = backLinked_.Get()) old->BackPressed().Remove(backPressed_);
        backLinked_ = Ref<IShopPage>(shop);
        backPressed_ = shop->BackPressed().Add([self = Ref<LevelBehaviour>(this)] {
            if (self) self->OnCloseShop();
        });
    }
    // The page gets the balance before it is shown. It keeps its own count from here on, and
    // OnCloseShop reads that count back.
    shop->UpdateCoin(CoinNumber());
    ShowObject(previewWorld, true);
    ShowObject(shopPreviewRoot, true);
    if (IUiCameraStack* cams = Implementers::Find<IUiCameraStack>()) cams->AddUiCameraToStack();
    if (Canvas* c = gameboardCanvas.Get()) c->SetEnabled(false);
    ShowObject(shopCanvas, true);
    const Ref<LevelBehaviour> self(this);
    const Ref<IShopPage> page(shop);
    // When the page asks for an ad, the request goes through RewardedVideoAdCallAPI and the result
    // returns to VideoAdCompletion. Both ends are checked again when they are used, since the
    // level or the page may be gone by the time the ad reports. The second callback answers true
    // in every case.
    shop->SetAdvertisement(
        [self, page] {
            if (!self) return;
            self->RewardedVideoAdCallAPI([page](bool success) {
                if (page) page->VideoAdCompletion(success);
            });
        },
        [] { return true; });
    shop->ShowPage();
    shopOpen_ = true;
}

// Undoes OnOpenShop. The balance is taken back only when a page is found, but the canvases, the
// camera and the button are restored either way, so the player is not left on a disabled board.
void LevelBehaviour::OnCloseShop() {
    IShopPage* shop = Implementers::Find<IShopPage>();
    Haptic::UIVive();
    Sound::Play(GameSound::Button);
    if (Button* b = openShopButton.Get()) b->SetInteractable(true);
    if (shop) {
        // The shop keeps a 64-bit copy; the balance saturates instead of wrapping.
        const int64_t coins = shop->CoinNumber();
        // The page's count replaces the stored balance outright; it is not added to it. Coins
        // stored by other code while the shop was open would be overwritten here.
        SetCoinNumber(ClampCoins(coins));
        if (Text* t = coinTxt.Get()) t->text = LongExt::GetCoinUIString(coins);
        shop->HidePage();
    }
    ShowObject(shopCanvas, false);
    ShowObject(previewWorld, false);
    if (IUiCameraStack* cams = Implementers::Find<IUiCameraStack>()) cams->RemoveUiCameraFromStack();
    if (Canvas* c = gameboardCanvas.Get()) c->SetEnabled(true);
    ShowObject(shopPreviewRoot, false);
    shopOpen_ = false;
    // Must follow SetCoinNumber, because the summary compares the products with the stored
    // balance, which purchases may just have lowered.
    RefreshShopButtonUI();
}

}  // namespace kl
