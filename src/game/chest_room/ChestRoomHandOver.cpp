/*
 * Runs one visit to the chest room as a coroutine and tells the session when it is over.
 * StartLuckChestWork raises running_ and starts LuckChestWork, which resumes a stored room or
 * turns the held keys into a new one, sets the cameras and hands the room its callbacks. It then
 * sleeps until OnComplete sets roomDone_. The session reads running_ through ChestWorkRunning, so
 * a path that ends the work early has to clear it too.
 */
#include "game/chest_room/ChestRoomHandOver.h"

#include "game/chest_room/ChestRoomLinks.h"
#include "game/chest_room/ChestRoomStore.h"
#include "game/chest_room/ChestRoomUi.h"
#include "game/chest_room/KeySlots.h"
#include "game/chest_room/LuckyChestControl.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/prefs/Prefs.h"
#include "platform/render/Camera.h"
#include "platform/ui/Graphic.h"
#include "services/ads/AdManager.h"

namespace kl {

KL_REGISTER_TYPE(ChestRoomHandOver, "ChestRoomHandOver") {
    b.Field("luckyChest", &ChestRoomHandOver::luckyChest)
        .Field("preview3DObject", &ChestRoomHandOver::preview3DObject)
        .Field("chestRoomPreviewRoot", &ChestRoomHandOver::chestRoomPreviewRoot)
        .Field("unlockAsYouGoPreviewRoot", &ChestRoomHandOver::unlockAsYouGoPreviewRoot)
        .Field("chestRoomPreviewCamera", &ChestRoomHandOver::chestRoomPreviewCamera)
        .Field("chestIdleCamera", &ChestRoomHandOver::chestIdleCamera)
        .Field("chestOpenCamera", &ChestRoomHandOver::chestOpenCamera)
        .Field("unlockAsYouGoPreviewCamera", &ChestRoomHandOver::unlockAsYouGoPreviewCamera)
        .Field("withKeys_previewCamera", &ChestRoomHandOver::withKeys_previewCamera)
        .Field("withKeys_continueImage", &ChestRoomHandOver::withKeys_continueImage);
}

namespace {
void UpdateSlots(int keys) {
    if (KeySlots* slots = KeySlots::instance.Get()) slots->UpdateKeySlots(keys);
}
}  // namespace

void ChestRoomHandOver::DoReset() {
    if (LuckyChestControl* room = luckyChest.Get()) room->DoReset();
}

// Leaves roomDone_ and running_ as they are: a LuckChestWork that is waiting still needs
// OnComplete to end.
void ChestRoomHandOver::HideRoom() {
    if (LuckyChestControl* room = luckyChest.Get()) room->GetGameObject()->SetActive(false);
    Show(chestRoomPreviewRoot, false);
    ShowCamera(chestRoomPreviewCamera, false);
    ShowCamera(chestIdleCamera, false);
    ShowCamera(chestOpenCamera, false);
}

void ChestRoomHandOver::StartLuckChestWork() {
    // Raised before the start, so that a routine which finishes at once, having no room to open,
    // can lower it without being overruled here.
    running_ = true;
    // Refused on a switched-off host: the session must not wait for a room that never opens.
    const RoutineHandle work = StartRoutine(LuckChestWork());
    if (!IsRoutineRunning(work)) running_ = false;
}

void ChestRoomHandOver::OnDisable() {
    running_ = false;  // its routine ended with it
}

Routine ChestRoomHandOver::LuckChestWork() {
    roomDone_ = true;
    LuckyChestControl* room = luckyChest.Get();
    IChestPrize* prizes = Implementers::Find<IChestPrize>();
    std::optional<ChestRoomRecord> record = ChestRoomRecord::Load();
    ChestPrize prize;
    if (record) {
        // A resumed room costs no keys, as they were taken when it first opened. Its id and cart
        // flag are copied from the record after the lookup, so the stored prize stands even when
        // no IChestPrize is found.
        if (prizes && !record->prizeID.empty()) prize = prizes->ResumeChestPrize(record->prizeID);
        prize.productID = record->prizeID;
        prize.isItCart = record->isItCart;
    } else if (room && ChestKeyStore::GetChestKeyCount() >= kRoomKeys) {
        // The keys go into the room and the prize is declined in advance, together.
        Prefs::Batch batch;
        if (prizes) prize = prizes->OfferChestPrize();
        record = ChestRoomRecord{};
        // The record gains three keys as the stored count drops to 0. Before the commit the store
        // holds 3 keys and no room, afterwards 0 keys and a room with 3, so the keys are never
        // counted twice or lost.
        record->keys = kRoomKeys;
        record->prizeID = prize.productID;
        record->isItCart = prize.Valid() && prize.isItCart;
        ChestKeyStore::SetChestKeyCount(0);
        record->Save();
        if (!batch.Commit()) Log::Error("Chest room: opening it could not be stored");
    }
    // Too few keys, or no room object. In the second case a loaded record stays in the store, so a
    // later call can still resume it.
    if (!record || !room) {
        running_ = false;
        co_return;
    }

    if (prizes) prizes->ShowChestPrizePreview(prize.productID);
    Show(preview3DObject, prize.Valid());
    ShowCamera(chestIdleCamera, true);
    ShowCamera(chestOpenCamera, true);
    if (RawImage* image = withKeys_continueImage.Get()) {
        Camera* cam = withKeys_previewCamera.Get();
        image->texture = cam ? cam->targetTexture : nullptr;
    }

    // Lowered before OpenChestRoom, so a completion reported during that call still ends the wait
    // below.
    roomDone_ = false;
    room->GetGameObject()->SetActive(true);
    UpdateSlots(0);

    // The callbacks hold a handle instead of a bare pointer, so a call that comes after the
    // hand-over is gone does nothing.
    const Ref<ChestRoomHandOver> self(this);
    ChestRoomOpening opening;
    opening.hasValidItem = prize.Valid();
    opening.isItCart = prize.Valid() && prize.isItCart;
    opening.rewardSprite = prize.picture;
    opening.videoAdBonusKeyNumber = kVideoKeys;
    opening.videoAdCall = [self] {
        if (self) self->VideoAdCall();
    };
    opening.videoAdAvailability = [] { return true; };
    opening.onUnlock = [self] {
        if (self) self->OnUnlock();
    };
    opening.onHideAcquirePanel = [self] {
        if (self) self->OnHideAcquirePanel();
    };
    opening.onComplete = [self](bool, int, bool) {
        if (self) self->OnComplete();
    };
    room->OpenChestRoom(std::move(opening), *record);

    co_await WaitUntil([this] { return roomDone_; });
    if (LuckyChestControl* r = luckyChest.Get()) r->GetGameObject()->SetActive(false);
    // The slots showed 0 while the room held the keys; from here they follow the stored count
    // again.
    UpdateSlots(ChestKeyStore::GetChestKeyCount());
    running_ = false;
}

void ChestRoomHandOver::VideoAdCall() {
    // Only the latest request's answer reaches the room; the room pays once per request.
    const int request = ++adRequest_;
    const Ref<ChestRoomHandOver> self(this);
    // If a second request starts while the first is unanswered, adRequest_ goes from 1 to 2 and a
    // late answer carrying 1 is dropped.
    const auto answer = [self, request](bool success) {
        if (!self || request != self->adRequest_) return;
        if (LuckyChestControl* room = self->luckyChest.Get()) room->SignalVideoAdCompletion(success);
    };
    AdManager::Instance()
        ->ShowRewardedWithCallback()
        .OnRewardedAdHidden([answer](const auto&, const auto&) { answer(true); })
        .OnRewardedAdDisplayFailed([answer](const auto&...) { answer(false); });
}

// Swaps the idle chest's camera for the prize preview's; OnHideAcquirePanel swaps them back. Both
// keep the unlock-as-you-go preview off.
void ChestRoomHandOver::OnUnlock() {
    Show(chestRoomPreviewRoot, true);
    ShowCamera(chestRoomPreviewCamera, true);
    ShowCamera(chestIdleCamera, false);
    Show(unlockAsYouGoPreviewRoot, false);
    ShowCamera(unlockAsYouGoPreviewCamera, false);
}

void ChestRoomHandOver::OnHideAcquirePanel() {
    Show(chestRoomPreviewRoot, false);
    ShowCamera(chestRoomPreviewCamera, false);
    ShowCamera(chestIdleCamera, true);
    Show(unlockAsYouGoPreviewRoot, false);
    ShowCamera(unlockAsYouGoPreviewCamera, false);
}

// Lets the waiting LuckChestWork go on; the room object is switched off there, not here.
void ChestRoomHandOver::OnComplete() {
    roomDone_ = true;
    if (IChestCoins* coins = Implementers::Find<IChestCoins>()) coins->AddCoins(0);  // shows the balance
    ShowCamera(withKeys_previewCamera, false);
    // Lets go of the preview camera's target texture, which the next LuckChestWork fetches anew.
    if (RawImage* image = withKeys_continueImage.Get()) image->texture = nullptr;
}

}  // namespace kl
