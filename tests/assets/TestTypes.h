/*
 * Gives content loading a value of each shape to fill: Everything holds scalars, references,
 * lists, a nested Waypoint and events, while Target records the calls made to its methods.
 * Waypoint lists its own fields in Describe, and the names of Mode are bound to its values at the
 * end, outside the namespace.
 */
#pragma once
// Components and assets the content tests load: one field of every kind, a listener target.

#include <string>
#include <vector>

#include "platform/assets/AssetSystem.h"

namespace kl::test {

// Fly is 5, not 2, so taking a name's position for its value would give a wrong result.
enum class Mode { Idle = 0, Run = 1, Fly = 5 };

struct Waypoint {
    Vector3 position{0, 0, 0};
    float wait = 0.5f;
    Ref<Transform> marker;
    static void Describe(FieldBuilder<Waypoint>& b) {
        b.Field("position", &Waypoint::position)
            .Field("wait", &Waypoint::wait)
            .Field("marker", &Waypoint::marker);
    }
};

class TestSettings : public Asset {
public:
    int interval = 30;
    std::string key = "default";
    Ref<TestSettings> next;
};

class Target : public Behaviour {
public:
    int hits = 0;
    int total = 0;
    std::string label;
    // Stays -1 until Awake runs, then keeps the hits of that moment: 3 if hits was set to 3 before
    // Awake, 0 if it still had its default.
    int hitsSeenInAwake = -1;
    void Awake() override { hitsSeenInAwake = hits; }
    void Hit() { ++hits; }
    void Add(int n) { total += n; }
    void SetLabel(const std::string& s) { label = s; }
};

// Registers members and methods declared on its base.
class Boss : public Target {
public:
    float rage = 0;
};

class Everything : public Behaviour {
public:
    bool flag = false;
    int count = 7;
    int64_t coins = 0;
    float speed = 1.5f;
    double precise = 0;
    std::string text = "hello";
    Vector2 v2{0, 0};
    Vector3 v3{0, 0, 0};
    Vector4 v4{0, 0, 0, 0};
    Quaternion rotation = Quat::identity;
    Color color = Color::White();
    Mode mode = Mode::Idle;
    Ref<GameObject> object;
    Ref<Target> target;
    Ref<Transform> outside;
    Ref<GameObject> model;
    AssetReference asset;
    Ref<TestSettings> settings;
    std::vector<int> numbers;
    std::vector<bool> flags;
    std::vector<Ref<GameObject>> objects;
    std::vector<Waypoint> waypoints;
    Waypoint single;
    AuthoredEvent<> onFire;
    AuthoredEvent<int> onScore;
};

}  // namespace kl::test

KL_ENUM(kl::test::Mode, {"Idle", kl::test::Mode::Idle}, {"Run", kl::test::Mode::Run},
        {"Fly", kl::test::Mode::Fly});
