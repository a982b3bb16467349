#pragma once
// Figures that run round the enemy's path for ever, each from the path point nearest to where it
// was placed, turning smoothly to face along the path.

#include <vector>

#include "game/obstacles/EnemyPath.h"
#include "game/obstacles/KartObstacle.h"

namespace kl {

class PathFollowerEnemy : public KartObstacle {
public:
    bool startDelay = false;
    float startDelayAmount = 2;
    std::vector<Ref<Transform>> targets;
    Ref<EnemyPath> path;
    float speed = 5;  // units per second
    Vector3 offset{0, 0, 0};
    std::vector<float> dists;  // run-time: each figure's distance along the path

    static void Describe(FieldBuilder<PathFollowerEnemy>& b);

protected:
    void OnStart() override;

private:
    Routine MoveIt();

    // Each figure's place on the path at its point, ahead of it and near the end, kept between
    // frames so that a lookup starts where the last one landed.
    struct Cursors {
        VertexPath::Cursor at, ahead, end;
    };
    std::vector<Cursors> cursors_;
};

}  // namespace kl
