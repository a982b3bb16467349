#pragma once
/// The 2D world: one per engine, made on first use, with Box2D inside. At each fixed step (after
/// the 3D world) it simulates the dynamic 2D bodies in the XY plane, writes their poses back and
/// sends the 2D contact notices, with the same pair rules, order and exit handling as the 3D world.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/math/Math.h"

namespace kl {

class Collider2D;
class Rigidbody2D;

class Physics2DWorld final : public EngineSystem {
public:
    explicit Physics2DWorld(Engine& engine);
    ~Physics2DWorld() override;

    /// One step of `dt` seconds: bodies and colliders follow their transforms, the dynamic bodies
    /// move, then the contact notices go out. A step of zero or less only looks for contacts.
    void Step(float dt);
    size_t ColliderCount() const;
    size_t ContactCount() const;

    /// (0, -9.81) until set; each dynamic body scales it by its gravityScale.
    Vector2 Gravity() const;
    void SetGravity(const Vector2& gravity);

    void Register(Collider2D* collider);
    void Unregister(Collider2D* collider);
    void Register(Rigidbody2D* body);
    void Unregister(Rigidbody2D* body);

private:
    struct Impl;
    Engine& engine_;
    StageHookId hook_ = 0;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kl
