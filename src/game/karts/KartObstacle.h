#pragma once
// The base of everything that knocks karts off the train. It counts the karts it has hit: the first
// hit of a new obstacle discards the revive records left by the one before.

#include "platform/core/Component.h"

namespace kl {

class KartObstacle : public Behaviour {
public:
    int KartHitCount() const { return kartHitCount_; }
    void AddKartHit() { ++kartHitCount_; }

private:
    int kartHitCount_ = 0;
};

}  // namespace kl
