#pragma once
// Basketballs: volleys of balls copied from hidden templates, each running along the enemy's
// path, spinning, and sinking out of play at the path's end.

#include <vector>

#include "game/obstacles/EnemyPath.h"
#include "game/obstacles/KartObstacle.h"

namespace kl {

class Collider;

class BasketBallEnemy : public KartObstacle {
public:
    bool startDelay = false;
    float startDelayAmount = 2;
    std::vector<Ref<Transform>> targetBalls;  // templates, hidden at start
    Ref<EnemyPath> path;
    float speed = 5;           // units per second along the path
    float rotationSpeed = 10;  // degrees per second about the ball's own Z
    Vector3 offset{0, 0, 0};   // world, added to the path point
    float m_interval = 3;      // seconds between volleys
    float m_inBetweenInterval = 0.38f;

    /// Copies running or sinking now.
    int BallsInPlay() const { return ballsInPlay_; }

    static void Describe(FieldBuilder<BasketBallEnemy>& b);

protected:
    void OnStart() override;

private:
    /// The volley clock.
    Routine Mover();
    /// One volley: every template in turn.
    Routine StartBalls();
    Routine MoveBallAlongPath(Ref<Transform> ball);
    /// Straight down by a fixed step each frame until `duration` has passed.
    static Routine MoveDownwards(float duration, float step, Ref<Transform> node);

    /// A hidden copy of `ball` from an earlier launch, or a new one.
    GameObject* TakeCopy(Transform& ball);
    void SetColliders(GameObject& copy, bool enabled);

    // Sunk copies wait hidden for their template's next launch, so a running enemy makes no
    // objects per volley.
    struct Parked {
        Ref<Transform> ball;
        Ref<GameObject> copy;
    };
    std::vector<Parked> parked_;
    std::vector<Collider*> colliders_;  // scratch
    int ballsInPlay_ = 0;
};

}  // namespace kl
