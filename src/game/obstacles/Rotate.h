#pragma once
// A spinning part: turns about the world's up axis at 100 degrees a second, from the world Euler
// angles it had at start.

#include "platform/core/Component.h"
#include "platform/math/Math.h"

namespace kl {

class Rotate final : public Behaviour {
public:
    Vector3 angle{0, 0, 0};  // world Euler degrees, taken at start

    void Start() override;
    void Update() override;
};

}  // namespace kl
