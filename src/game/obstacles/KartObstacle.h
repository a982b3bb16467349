#pragma once
// The base of everything that knocks karts off the train. The hit itself is found on the kart's
// side (KartObstacleHandler); the obstacle only has to be recognisable and counts the karts it
// has hit: the first hit of a new obstacle discards the revive records left by the one before.

#include <vector>

#include "game/actors/ReactorActor.h"
#include "game/obstacles/ObstacleTasks.h"

namespace kl {

class KartObstacle : public ReactorActor {
public:
    /// Karts knocked off since birth.
    int KartHitCount() const { return kartHitCount_; }
    void AddKartHit() { ++kartHitCount_; }

    static void Describe(FieldBuilder<KartObstacle>& b);

    /// Listed in the registry, so the bot finds the live hazards without a scene search.
    void DeclareImplementations(Implementations& out) override { out.Add<KartObstacle>(this); }

protected:
    /// Every subclass calls it first: the parts are drawn cheaply, and a rebirth counts from 0 again.
    void OnStart() override;

    /// The start pattern of the family: after the optional delay, every record starts on this
    /// obstacle, in list order, in the same frame.
    template <typename Record>
    Routine StartRecords(bool delay, float seconds, std::vector<Record>& records) {
        if (delay) co_await WaitSeconds(seconds);
        for (auto& record : records) record.StartThing(*this);
    }

private:
    int kartHitCount_ = 0;
    bool born_ = false;
};

/// The shape the fan, bowling and cone obstacles share: a list of records (`tasks`) that start
/// together when the obstacle starts, after an optional delay.
template <typename Desc>
class TaskedKartObstacle : public KartObstacle {
public:
    bool startDelay = false;
    float startDelayAmount = 2;
    std::vector<Desc> tasks;

    static void Describe(FieldBuilder<TaskedKartObstacle>& b) {
        b.template Include<KartObstacle>()
            .Field("startDelay", &TaskedKartObstacle::startDelay)
            .Field("startDelayAmount", &TaskedKartObstacle::startDelayAmount, &CheckObstacleDuration)
            .Field("tasks", &TaskedKartObstacle::tasks);
    }

protected:
    void OnStart() override {
        KartObstacle::OnStart();
        StartRoutine(StartRecords(startDelay, startDelayAmount, tasks));
    }
};

}  // namespace kl
