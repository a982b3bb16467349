#include "game/bot/BotPlayer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "game/bot/BotScreens.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"

namespace kl {
namespace {

// How the bot judges the road: a kart's box with a margin, how far ahead
// it looks, and the speeds it expects of the rider (it corrects them by what it sees).
constexpr float kKartHalfWidth = 0.7f, kKartHalfLength = 0.9f, kKartHeight = 0.9f;
constexpr float kLookAhead = 150;
constexpr float kWary = 4;  // how near the road an unknown part may rest and still be feared
constexpr float kSlowest = 35, kFastest = 50, kSpeedUpSeconds = 0.8f;
constexpr int kStep = 2;  // frames between two looks of a plan
constexpr std::array<int, 12> kWaits{0, 6, 12, 18, 27, 36, 48, 66, 90, 120, 180, 240};
// After this long without moving the bot goes anyway: waiting for ever finishes nothing.
constexpr int kLongestWait = 60 * 20;
constexpr double kGlance = 0.25;  // seconds between two looks at the screens

}  // namespace

void BotPlayer::LateUpdate() {
    if (SeeTheRun()) {
        if (waitedFrames_ >= kLongestWait) goAnyway_ = 60;
        const int wait = goAnyway_ > 0 ? 0 : FramesToWait();
        goAnyway_ = std::max(0, goAnyway_ - 1);
        hold_ = wait == 0;
    } else {
        hold_ = false;
        TapThroughScreens();
    }
    if (hold_) {
        ++heldFrames_;
        waitedFrames_ = 0;
    } else {
        heldFrames_ = 0;
        ++waitedFrames_;
    }
}

void BotPlayer::WriteFinger(Controls& controls) {
    controls.pressed = hold_ && !controls.held;
    controls.released = !hold_ && controls.held;
    controls.held = hold_;
    controls.position = Vector2(Screen::Width() * 0.5f, Screen::Height() * 0.5f);
}

// Where the rider, the train and the hazards are; true while the run is on and the bot decides.
bool BotPlayer::SeeTheRun() {
    IKartPlayer* rider = Implementers::Find<IKartPlayer>();
    ISessionPlayer* session = Implementers::Find<ISessionPlayer>();
    ISessionTrain* train = Implementers::Find<ISessionTrain>();
    IKartRoad* road = Implementers::Find<IKartRoad>();
    if (!rider || !session || !train || !road) return false;
    if (auto* owner = dynamic_cast<Component*>(road); owner != roadOwner_.Get()) {
        roadOwner_ = owner;
        road_.Build(*road);
        hazards_.Clear();
        placed_ = false;
    }
    if (road_.Empty()) return false;

    const bool going = session->RunGoing();
    if (going && run_.startTime < 0) run_.startTime = Time::GameTime();
    const int karts = train->TrainKartCount();
    if (going && karts == 0 && !run_.lostAll) run_.lostAll = true;
    if (run_.lostAll && karts > 0 && !rider->IsDying()) run_.revived = true;
    if (rider->HasLeftRoad()) {
        if (run_.endTime < 0) {
            run_.endTime = Time::GameTime();
            run_.kartsAtEnd = karts;
        }
        return false;
    }
    if (!going || rider->IsDying() || karts == 0) return false;

    const float previous = head_;
    const Vector3 at = rider->KartPlayerTransform()->Position();
    head_ = placed_ ? road_.Project(at, head_ - 10, head_ + 40).along
                    : road_.Project(at, 0, road_.Length()).along;
    speed_ = placed_ ? (head_ - previous) / std::max(Time::DeltaTime(), 1e-4f) : 0;
    placed_ = true;
    tail_ = head_;
    // By index: the bot looks at the train every frame and must not allocate for it.
    for (int k = 0; k < karts; ++k)
        if (GameObject* kart = train->TrainKartObject(k))
            tail_ = std::min(
                tail_, road_.Project(kart->GetTransform()->Position(), head_ - kLookAhead, head_ + 5).along);
    hazards_.Observe(road_, tail_ - 5, head_ + kLookAhead, Time::FrameCount());
    return true;
}

int BotPlayer::FramesToWait() const {
    const float length = head_ - tail_;
    const float moving = hold_ ? std::max(speed_, kSlowest) : 0;
    const float dt = 1.0f / 60.0f;
    int bestWait = 0, bestClear = -1;
    for (const int wait : kWaits) {
        // Long enough for the whole train to pass the stretch just ahead of the rider.
        const int horizon = wait + int(std::min(4.0f, (length + 20) / kSlowest) * 60);
        float head = head_, speed = wait == 0 ? moving : 0,
              movingFor = wait == 0 && hold_ ? kSpeedUpSeconds : 0;
        int clear = horizon;  // frames until the first touch
        for (int f = 0; f <= horizon && clear == horizon; f += kStep) {
            if (f > wait) {
                movingFor += dt * kStep;
                const float ramp =
                    kSlowest + (kFastest - kSlowest) * std::min(1.0f, movingFor / kSpeedUpSeconds);
                speed = std::max(speed, ramp);
                head += speed * dt * kStep;
            }
            const float from = head - length, to = head;
            for (const auto& [id, track] : hazards_.Tracks()) {
                HazardPlace p;
                // A part whose rhythm is not known yet: keep off all it has covered, and off the
                // whole road beside it when it is near, for it may rise or swing before it shows.
                if (!track.Predict(f, p)) {
                    p = track.Envelope();
                    if (p.side < kWary) p.side = 0, p.low = 0, p.high = kKartHeight;
                }
                if (p.side >= kKartHalfWidth || p.low >= kKartHeight || p.high <= 0) continue;
                const float lo = p.along - p.half - kKartHalfLength, hi = p.along + p.half + kKartHalfLength;
                if (hi > from && lo < to) {
                    clear = f;
                    break;
                }
            }
        }
        if (clear == horizon) return wait;
        if (clear > bestClear) bestClear = clear, bestWait = wait;
    }
    return bestWait;
}

void BotPlayer::TapThroughScreens() {
    if (!finger || finger->Busy() || Time::GameTime() < nextTap_) return;
    // A glance at the screen now and then, as a player's: reading every button each frame costs
    // more than the whole game does.
    nextTap_ = Time::GameTime() + kGlance;
    const std::vector<SeenButton> buttons = VisibleButtons();
    auto find = [&](ButtonRole role) -> const SeenButton* {
        for (auto it = buttons.rbegin(); it != buttons.rend(); ++it)
            if (it->role == role) return &*it;
        return nullptr;
    };
    const SeenButton* pick = nullptr;
    if (takeAds) pick = find(ButtonRole::WatchAd);
    if (!pick && !takeAds) pick = find(ButtonRole::Decline);
    if (!pick) pick = find(ButtonRole::GoOn);
    if (!pick) pick = find(ButtonRole::Close);
    // A tap anywhere starts the run and restarts a failed one; at the road's end it means nothing.
    IKartPlayer* rider = Implementers::Find<IKartPlayer>();
    if (!pick && !(rider && rider->HasLeftRoad())) pick = find(ButtonRole::TapAnywhere);
    if (!pick) return;
    finger->Tap(pick->centre);
    // Screens take a moment to answer a tap; a second one too soon would fall on the next screen.
    nextTap_ = Time::GameTime() + 0.5;
}

}  // namespace kl
