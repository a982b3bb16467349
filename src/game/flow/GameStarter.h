#pragma once
// Turns the first tap in a level into the player's game-started flag. It arms itself 0.1 s after
// each level scene has loaded, so the tap that left the previous screen does not start the run.

#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"

namespace kl {

class GameStarter final : public Behaviour {
public:
    static constexpr float kArmingSeconds = 0.1f;
    static inline Published<GameStarter> instance;
    /// Set when the start or restart button is clicked; the level session reads and clears it.
    static inline bool clicked = false;

    bool IsValid() const { return valid_; }

    void DeclareImplementations(Implementations& out) override { out.Add<GameStarter>(this); }
    void Awake() override;
    void OnDestroy() override;
    void OnPointerDown(const PointerEventData& event) override;
    void OnClick();

private:
    void OnSceneLoaded(Scene* scene, LoadSceneMode mode);
    Routine Arm();
    static void StartRun();

    bool valid_ = false;
    ListenerId sceneLoadedListener_ = 0;
};

}  // namespace kl
