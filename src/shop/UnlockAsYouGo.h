#pragma once
// Unlock as you play: every finished level moves a bar by an authored percentage; a full bar
// offers the next product of the list for a rewarded ad. The percent lists may be reshuffled after
// each offer and are kept in the preference store as JSON.

#include <functional>
#include <string>
#include <vector>

#include "game/road/RoadEndLinks.h"
#include "game/session/SessionLinks.h"
#include "platform/assets/Fields.h"
#include "platform/core/Component.h"
#include "platform/tween/Tween.h"

namespace kl {

class Animator;
class Button;
class Camera;
class Image;
class RawImage;
class Text;

/// A product flag kept as int 1 / −1; a stored value ≥ 0 reads as true, an absent one as false.
struct StoredFlag {
    static bool Read(const std::string& key);
    static void Write(const std::string& key, bool value);
};

struct PercentNum {
    float percent = 0;
    static void Describe(FieldBuilder<PercentNum>& b);
};

struct PercentCollection {
    bool randomizeOnUnlockPrompt = false;
    std::vector<PercentNum> percents;
    std::string baseKey;

    std::string JsonKey() const { return baseKey + "_json"; }
    /// Takes the stored order when it fits the authored list; otherwise stores the authored one.
    void Init(const std::string& key);
    /// A new uniformly random order, stored.
    void Reshuffle();
    std::string ToJson() const;
    /// The values of a stored string when it is sound and has `count` of them; else none.
    static std::optional<std::vector<float>> ParseStored(const std::string& text, size_t count);
    static void Describe(FieldBuilder<PercentCollection>& b);
};

struct UnlockPercentDesc {
    static constexpr const char* kIndexKey = "_UNLOCK_AS_YOU_GO_INDEX_VAL";

    int firstUnlockLevelNo = 4;
    std::vector<PercentCollection> firstUnlock;
    std::vector<PercentCollection> nextUnlock;
    int percentIndexer = 0;

    void Init();
    /// The normalised steps of the list for a displayed level number.
    std::vector<float> StepsFor(int levelNo) const;
    void Reshuffle();
    static void Describe(FieldBuilder<UnlockPercentDesc>& b);
};

struct UnlockAsYouGoItem {
    std::string productID;
    bool isItCartType = true;
    Ref<GameObject> uiObject, previewObject;
    Ref<Animator> skinAnimatorIfApplicable;

    bool Acquired() const { return acquired_; }
    bool CancelledByUser() const { return cancelled_; }
    void SetAcquired(bool value);
    void SetCancelledByUser(bool value);
    void ReadFlags();
    static void Describe(FieldBuilder<UnlockAsYouGoItem>& b);

private:
    bool acquired_ = false;
    bool cancelled_ = false;
};

/// The first open item, else the first one not acquired (declined ones come back), else none.
template <typename Item>
Item* FirstAvailable(std::vector<Item>& items) {
    for (Item& i : items)
        if (!i.Acquired() && !i.CancelledByUser()) return &i;
    for (Item& i : items)
        if (!i.Acquired()) return &i;
    return nullptr;
}

class UnlockAsYouGoDescription final : public Behaviour, public IUnlockProgress, public IUnlockOffer {
public:
    using OnCompleteFunc = std::function<void(ItemState, const std::string&)>;

    // Authored.
    std::vector<UnlockAsYouGoItem> items;
    UnlockPercentDesc percentDesc;
    Ref<GameObject> panel;
    Ref<Image> targetFiller;
    Ref<Text> percentTxt, newItemText;
    float fillUpWithin = 1.5f;
    Ref<GameObject> unlockPanel;
    Ref<Button> acquireBtn, noThanksBtn;
    Ref<RawImage> toUnlockImage;
    Ref<GameObject> unlockContinuePanel;
    Ref<RawImage> unlockedContinueImage;
    Ref<Button> continueButton;
    Ref<Camera> previewCamera;
    std::vector<Ref<GameObject>> UI_List, PreviewList;
    std::vector<Ref<Animator>> skinAnimators;

    void Init();
    void UpdateProgressData(int levelNo);
    void UpdateCurrentItem();
    void OnNextLevelLoad(int levelNo);
    UnlockAsYouGoItem* CurrentItem() const { return currentItem_; }
    bool WillReach() const { return willReach_; }
    float PrevProgress() const { return prevProgress_; }
    float Progress() const { return progress_; }
    std::vector<UnlockAsYouGoItem>& Items() { return items; }

    /// The level-end part: the bar, and the offer when it fills. `adCall` shows the rewarded ad;
    /// its result comes back through AdvertisementCallback.
    void ShowUnlockAsYouGoUI(Button* claimCoinNextBtn, std::function<void()> adCall,
                             OnCompleteFunc onComplete);
    void AdvertisementCallback(bool success);
    /// The offer's buttons (also reachable from tests).
    void OnTake();
    void OnDecline();
    void OnContinue();
    /// The bar's text: cut at the start, rounded while it fills.
    static std::string PercentText(float value, bool rounded);

    // The road end's calls.
    void UpdateUnlockProgress(int displayedLevel) override { UpdateProgressData(displayedLevel); }
    void UpdateUnlockCurrentItem() override { UpdateCurrentItem(); }
    void UnlockNextLevelLoading(int displayedLevelMinusOne) override {
        OnNextLevelLoad(displayedLevelMinusOne);
    }
    // The level-complete panel's calls.
    bool HasOfferItem(bool& isCart) const override;
    bool OfferWillReach() const override { return willReach_; }
    void ShowOffer(Button* nextButton, std::function<void()> adCall,
                   std::function<void(ItemState, const std::string&)> onDone) override {
        ShowUnlockAsYouGoUI(nextButton, std::move(adCall), std::move(onDone));
    }
    void OfferAdResult(bool success) override { AdvertisementCallback(success); }

    void DeclareImplementations(Implementations& out) override {
        out.Add<UnlockAsYouGoDescription, IUnlockProgress, IUnlockOffer>(this);
    }
    void OnDestroy() override;

private:
    void Report(ItemState state, const std::string& id);
    void SetBar(float value, bool rounded);
    Routine DeclineAppears();

    UnlockAsYouGoItem* currentItem_ = nullptr;
    bool willReach_ = false;
    float prevProgress_ = 0, progress_ = 0;
    float barValue_ = 0;
    std::string lastProductID;
    OnCompleteFunc onComplete_;
    std::function<void()> adCall_;
    Ref<Button> claimBtn_;
    Tween bar_, panelTw_, offerTw_, declineTw_, confirmTw_;
};

}  // namespace kl
