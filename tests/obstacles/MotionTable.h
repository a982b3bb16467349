#pragma once
// The motion tests' table: a kind builds its moving node, and samples say where it is when.

#include <functional>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"

namespace kl::motion {

inline Transform* Node(const char* name, Transform* parent, const Vector3& at = {0, 0, 0}) {
    GameObject* go = parent ? GameObject::Create(name, parent) : GameObject::Create(name);
    go->GetTransform()->SetLocalPosition(at);
    return go->GetTransform();
}

struct Sample {
    float seconds;     // after the first frame
    Vector3 expected;  // a local position, or local Euler angles where `angles`
    float tolerance;   // units, or degrees
};

struct Kind {
    const char* name;
    bool angles;  // compare local rotations to Euler angles instead of positions
    /// Builds the moving thing; returns the node to sample.
    std::function<Transform*()> build;
    std::vector<Sample> samples;
};

}  // namespace kl::motion
