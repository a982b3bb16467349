#pragma once
// Marker components carried by authored content. The water markers have no behaviour in play;
// EnvironmentTag makes the skinned meshes below it cheap to draw.

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Transform.h"

namespace kl {

class ParticleSystem;

class WaterCollisionTag final : public Behaviour {
public:
    bool withinVolume = false;
    bool dead = false;
};

class WaterInteractible final : public Behaviour {
public:
    std::vector<Ref<Transform>> particles;
};

class GameWater final : public Behaviour {
public:
    Ref<ParticleSystem> waterParticle;
    Ref<ParticleSystem> splashParticle;
};

class EnvironmentTag final : public Behaviour {
public:
    void Awake() override;
};

}  // namespace kl
