#pragma once
// The bot: plays the level as a player would, from what a player sees. It finds the rider, the
// train and the road through the registry, watches the hazard parts on the road ahead, and holds
// while the train can pass them and lifts while it cannot. Its hold goes into the controls record;
// its taps on the screens (start, the revive offer, level-end panels) go through its finger.

#include <memory>

#include "game/bot/BotFinger.h"
#include "game/bot/HazardWatch.h"
#include "game/bot/RoadView.h"
#include "game/controls/Controls.h"
#include "game/karts/KartLinks.h"
#include "game/session/SessionLinks.h"
#include "platform/core/Component.h"

namespace kl {

/// What the bot saw of one level run.
struct BotRun {
    double startTime = -1;  // game time of the first tap that set the run going
    double endTime = -1;    // game time the rider left the road for the level's end
    int kartsAtEnd = 0;
    bool lostAll = false;  // every kart was lost at some point
    bool revived = false;  // and an ad brought them back
};

class BotPlayer final : public Behaviour, public IControlsWriter {
public:
    /// Take the offered ads (revive, bonuses) instead of declining them.
    bool takeAds = false;
    std::shared_ptr<BotFinger> finger;

    const BotRun& Run() const { return run_; }
    /// Starts a new record (the command calls it as each level comes in).
    void NewRun() { run_ = {}; }

    void DeclareImplementations(Implementations& out) override { out.Add<BotPlayer, IControlsWriter>(this); }
    /// After the train has been placed for the frame.
    int ExecutionOrder() const override { return 5000; }
    void LateUpdate() override;
    void WriteFinger(Controls& controls) override;

    /// How many frames to wait before holding so that the train passes the hazards it knows of;
    /// 0 is "hold now". Public for the tests.
    int FramesToWait() const;

private:
    bool SeeTheRun();
    void TapThroughScreens();

    RoadView road_;
    Ref<Component> roadOwner_;
    HazardWatch hazards_;
    float head_ = 0, tail_ = 0, speed_ = 0;
    bool placed_ = false;
    bool hold_ = false;
    int heldFrames_ = 0, waitedFrames_ = 0, goAnyway_ = 0;
    double nextTap_ = 0;
    BotRun run_;
};

}  // namespace kl
