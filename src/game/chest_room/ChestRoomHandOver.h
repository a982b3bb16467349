#pragma once
// The hand-over from the level session to the chest room: at a level end (or a failed level, with
// the meta features on) three keys open the room with the best prize chosen from the
// unlock-with-keys products; a room a kill left open is resumed first.

#include "game/session/SessionLinks.h"
#include "platform/core/Component.h"
#include "platform/core/Implementers.h"

namespace kl {

class Camera;
class LuckyChestControl;
class RawImage;

class ChestRoomHandOver final : public Behaviour, public IChestRoom {
public:
    static constexpr int kRoomKeys = 3;
    static constexpr int kVideoKeys = 3;

    Ref<LuckyChestControl> luckyChest;
    Ref<GameObject> preview3DObject, chestRoomPreviewRoot, unlockAsYouGoPreviewRoot;
    Ref<Camera> chestRoomPreviewCamera, chestIdleCamera, chestOpenCamera, unlockAsYouGoPreviewCamera;
    Ref<Camera> withKeys_previewCamera;
    Ref<RawImage> withKeys_continueImage;

    void DoReset() override;
    void HideRoom() override;
    void StartLuckChestWork() override;
    bool ChestWorkRunning() const override { return running_; }
    void OnDisable() override;

    void DeclareImplementations(Implementations& out) override {
        out.Add<ChestRoomHandOver, IChestRoom>(this);
    }

private:
    Routine LuckChestWork();
    void VideoAdCall();
    void OnUnlock();
    void OnHideAcquirePanel();
    void OnComplete();

    bool running_ = false;
    bool roomDone_ = true;
    int adRequest_ = 0;
};

}  // namespace kl
