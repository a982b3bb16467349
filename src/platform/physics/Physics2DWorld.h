#pragma once
/// The 2D world: one per engine, made on first use. At each fixed step (after the 3D world) it
/// finds the 2D colliders that overlap in the XY plane and sends the 2D contact notices, with the
/// same pair rules, order and exit handling as the 3D world.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/physics/LayerMask.h"

namespace kl {

class Collider2D;

class Physics2DWorld final : public EngineSystem {
public:
    explicit Physics2DWorld(Engine& engine);
    ~Physics2DWorld() override;

    void Step();
    size_t ColliderCount() const;
    size_t ContactCount() const;

    void Register(Collider2D* collider);
    void Unregister(Collider2D* collider);

private:
    struct Impl;
    Engine& engine_;
    StageHookId hook_ = 0;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kl
