// Contact notices of the 3D world: who gets them, how often, in which order, and what ends them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "PhysicsTestUtil.h"

namespace kl::test {
namespace {

using ::testing::ElementsAre;

// A kart: a kinematic body on the kart object, its trigger on a child, swept along X past a
// static trigger cone and a static solid wall.
struct KartScene {
    NoticeLog log;
    GameObject* kart;
    GameObject* sensor;
    GameObject* cone;
    GameObject* wall;

    KartScene() {
        kart = Make("Kart", {-5, 0, 0}, &log);
        AddBody(kart, /*kinematic=*/true);
        sensor = Make("Sensor", {-5, 0, 0}, &log, kart->GetTransform());
        AddCollider<BoxCollider>(sensor, true);
        cone = Make("Cone", {0, 0, 0}, &log);
        AddCollider<SphereCollider>(cone, true);
        wall = Make("Wall", {0, 0, 3}, &log);  // off the kart's line
        AddCollider<BoxCollider>(wall, false);
    }
    // One physics step per move of 0.25 along X.
    void Drive(int steps) {
        for (int i = 0; i < steps; ++i) {
            kart->GetTransform()->Translate({0.25f, 0, 0}, Space::World);
            Steps(1);
        }
    }
};

TEST(Contacts, KinematicTriggerSweepsPastStaticTriggerOnce) {
    Engine engine;
    KartScene s;
    s.Drive(40);  // from x=-5 to x=5: through the cone, never near the wall
    EXPECT_THAT(s.log,
                ElementsAre("Sensor TriggerEnter Cone", "Kart TriggerEnter Cone", "Cone TriggerEnter Sensor",
                            "Sensor TriggerExit Cone", "Kart TriggerExit Cone", "Cone TriggerExit Sensor"));
    EXPECT_EQ(engine.GetSystem<PhysicsWorld>().ContactCount(), 0u);
}

TEST(Contacts, EngineFramesRunTheStepAndOnlyTheNextStepSeesAMove) {
    Engine engine;
    KartScene s;
    engine.RunFrames(3);  // at least one fixed step
    ASSERT_TRUE(s.log.empty());
    s.kart->GetTransform()->SetPosition({0, 0, 0});  // teleported onto the cone
    EXPECT_TRUE(s.log.empty()) << "nothing happens before the next physics step";
    engine.RunFrames(2);  // 1/30 s holds one 0.02 s step
    EXPECT_EQ(s.log.size(), 3u);
    EXPECT_EQ(s.log.front(), "Sensor TriggerEnter Cone");
}

TEST(Contacts, PairRules) {
    // Every touching pair is heard, with or without bodies; triggers make it a trigger contact.
    enum Kind { Static, Kinematic, Dynamic };
    struct Case {
        Kind a;
        bool aTrigger;
        Kind b;
        bool bTrigger;
        const char* expected;  // what A hears
    };
    const Case cases[] = {
        {Static, true, Static, false, "A TriggerEnter B"},
        {Static, true, Static, true, "A TriggerEnter B"},
        {Kinematic, true, Static, false, "A TriggerEnter B"},
        {Static, false, Static, false, "A CollisionEnter B"},
        {Kinematic, false, Static, false, "A CollisionEnter B"},
        {Dynamic, false, Kinematic, false, "A CollisionEnter B"},
        {Dynamic, true, Static, false, "A TriggerEnter B"},
    };
    for (const Case& c : cases) {
        Engine engine;
        NoticeLog log;
        auto make = [&](const char* name, Kind kind, bool trigger, float x) {
            GameObject* go = Make(name, {x, 0, 0}, &log);
            if (kind != Static) AddBody(go, kind == Kinematic);
            AddCollider<BoxCollider>(go, trigger);
        };
        make("A", c.a, c.aTrigger, 0);
        make("B", c.b, c.bTrigger, 0.9f);
        Steps(1);
        std::string heard;
        for (const auto& line : log)
            if (line.rfind("A ", 0) == 0) heard = line;
        EXPECT_EQ(heard, c.expected) << "case " << (&c - cases);
        EXPECT_EQ(log.size(), 2u) << "case " << (&c - cases);
    }
    {
        Engine engine;
        NoticeLog log;
        GameObject* body = Make("Body", {0, 0, 0}, &log);
        AddBody(body, true);
        AddCollider<BoxCollider>(body, true);
        AddCollider<BoxCollider>(Make("Part", {0.5f, 0, 0}, &log, body->GetTransform()), false);
        Steps(2);
        EXPECT_TRUE(log.empty()) << "colliders of one body";
    }
}

TEST(Contacts, TwoDynamicBodiesCollideThenPartWithOneNoticeEach) {
    Engine engine;
    NoticeLog log;
    GameObject* a = Make("A", {-1, 0, 0}, &log);
    GameObject* b = Make("B", {1, 0, 0}, &log);
    Rigidbody* ra = AddBody(a, false);
    Rigidbody* rb = AddBody(b, false);
    AddCollider<SphereCollider>(a, false);
    AddCollider<SphereCollider>(b, false);
    struct Seen : Behaviour {
        Collision last;
        void OnCollisionEnter(const Collision& c) override { last = c; }
    };
    Seen* seen = a->AddComponent<Seen>();
    ra->SetVelocity({2, 0, 0});
    rb->SetVelocity({-2, 0, 0});
    Steps(30);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "A CollisionEnter B");
    EXPECT_EQ(log[1], "B CollisionEnter A");
    EXPECT_EQ(seen->last.rigidbody.Get(), rb);
    EXPECT_GT(seen->last.relativeVelocity.x, 3.0f) << "A was closing on B at 4 units/s";
    EXPECT_LT(seen->last.contact.normal.x, -0.9f) << "the normal points from B towards A";
    EXPECT_LT(a->GetTransform()->Position().x, b->GetTransform()->Position().x)
        << "they did not pass through";
    // However they part (the hit may already have pushed them apart), each hears one exit.
    ra->SetVelocity({-3, 0, 0});
    rb->SetVelocity({3, 0, 0});
    Steps(10);
    EXPECT_THAT(log, ElementsAre("A CollisionEnter B", "B CollisionEnter A", "A CollisionExit B",
                                 "B CollisionExit A"));
}

// Each way a collider leaves the world ends its contacts with one exit on the other side; and it
// comes back with one enter.
TEST(Contacts, DisablingDeactivatingAndDestroyingProduceExits) {
    enum How { DisableCollider, DeactivateObject, DestroyObject, DestroyImmediately, DestroyCollider };
    for (How how : {DisableCollider, DeactivateObject, DestroyObject, DestroyImmediately, DestroyCollider}) {
        Engine engine;
        NoticeLog log;
        GameObject* kart = Make("Kart", {0, 0, 0}, &log);
        AddBody(kart, true);
        auto* trigger = AddCollider<BoxCollider>(kart, true);
        GameObject* block = Make("Block", {0.5f, 0, 0}, &log);
        AddCollider<BoxCollider>(block, false);
        Steps(2);
        ASSERT_EQ(log.size(), 2u);
        log.clear();
        switch (how) {
            case DisableCollider:
                trigger->SetEnabled(false);
                break;
            case DeactivateObject:
                kart->SetActive(false);
                break;
            case DestroyObject:
                Destroy(kart);
                break;
            case DestroyImmediately:
                DestroyImmediate(kart);
                break;
            case DestroyCollider:
                Destroy(trigger);
                break;
        }
        engine.Frame();  // deferred destruction happens at the end of the frame
        Steps(3);
        const bool kartGone = how == DestroyObject || how == DestroyImmediately;
        const std::string otherName = kartGone || how == DestroyCollider ? "<gone>" : "Kart";
        const bool kartHears = how == DisableCollider || how == DestroyCollider;
        if (kartHears) {
            EXPECT_THAT(log, ElementsAre("Kart TriggerExit Block", "Block TriggerExit " + otherName)) << how;
        } else {
            EXPECT_THAT(log, ElementsAre("Block TriggerExit " + otherName)) << how;
        }
        if (how == DisableCollider || how == DeactivateObject) {
            log.clear();
            trigger->SetEnabled(true);
            kart->SetActive(true);
            Steps(2);
            // The collider came back as a newer one, so the block's side now goes first.
            EXPECT_THAT(log, ElementsAre("Block TriggerEnter Kart", "Kart TriggerEnter Block")) << how;
        }
    }
}

TEST(Contacts, ANoticeMayDestroyEitherSide) {
    struct Destroyer : Behaviour {
        bool immediate = false;
        void OnTriggerEnter(Collider* other) override {
            if (immediate) {
                DestroyImmediate(other->GetGameObject());
                DestroyImmediate(GetGameObject());
            } else {
                Destroy(other->GetGameObject());
            }
        }
    };
    for (bool immediate : {false, true}) {
        Engine engine;
        NoticeLog log;
        GameObject* a = Make("A", {0, 0, 0});
        a->AddComponent<Destroyer>()->immediate = immediate;
        AddBody(a, true);
        AddCollider<SphereCollider>(a, true);
        GameObject* b = Make("B", {0.2f, 0, 0}, &log);
        AddCollider<SphereCollider>(b, false);
        Steps(1);
        engine.RunFrames(3);
        EXPECT_EQ(GameObject::Find("B"), nullptr);
        EXPECT_EQ(engine.GetSystem<PhysicsWorld>().ContactCount(), 0u);
        if (immediate) {
            EXPECT_TRUE(log.empty()) << "B was gone before its own notice";
        } else {
            EXPECT_THAT(log, ElementsAre("B TriggerEnter A"));
        }
    }
}

TEST(Contacts, ACollisionMatrixEntryKeepsLayersApart) {
    Engine engine;
    NoticeLog log;
    GameObject* a = Make("A", {0, 0, 0}, &log);
    a->layer = 8;
    AddBody(a, true);
    AddCollider<BoxCollider>(a, true);
    GameObject* b = Make("B", {0.5f, 0, 0}, &log);
    b->layer = 9;
    AddCollider<BoxCollider>(b, false);
    Physics::IgnoreLayerCollision(8, 9);
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(9, 8));
    Steps(2);
    EXPECT_TRUE(log.empty());
    Physics::IgnoreLayerCollision(8, 9, false);
    Steps(1);
    EXPECT_EQ(log.size(), 2u);
    Physics::IgnoreLayerCollision(9, 8);  // ends the contact it forbids
    Steps(1);
    EXPECT_EQ(log.size(), 4u);
}

}  // namespace
}  // namespace kl::test

namespace kl::test {
namespace {

TEST(Contacts, AColliderMovedUnderAnotherBodyReportsToIt) {
    Engine engine;
    NoticeLog log;
    GameObject* first = Make("First", {0, 0, 0}, &log);
    AddBody(first, true);
    GameObject* second = Make("Second", {0, 0, 0}, &log);
    AddBody(second, true);
    GameObject* sensor = Make("Sensor", {0, 0, 0}, nullptr, first->GetTransform());
    AddCollider<SphereCollider>(sensor, true);
    AddCollider<BoxCollider>(Make("Pad", {5, 0, 0}), false);
    Steps(1);
    sensor->GetTransform()->SetParent(second->GetTransform());
    sensor->GetTransform()->SetPosition({5, 0, 0});
    Steps(1);
    EXPECT_THAT(log, ElementsAre("Second TriggerEnter Pad"));
}

}  // namespace
}  // namespace kl::test

namespace kl::test {
namespace {

TEST(Contacts, ANoticeOnAChildMayDestroyTheBodysObject) {
    struct KillParent : Behaviour {
        void OnTriggerEnter(Collider*) override {
            DestroyImmediate(GetTransform()->Parent()->GetGameObject());
        }
    };
    Engine engine;
    NoticeLog log;
    GameObject* kart = Make("Kart", {0, 0, 0}, &log);
    AddBody(kart, true);
    GameObject* sensor = Make("Sensor", {0, 0, 0}, nullptr, kart->GetTransform());
    sensor->AddComponent<KillParent>();
    AddCollider<SphereCollider>(sensor, true);
    AddCollider<BoxCollider>(Make("Cone", {0.3f, 0, 0}, &log), false);
    Steps(3);
    EXPECT_EQ(GameObject::Find("Kart"), nullptr);
    // The sensor went with the kart before the cone heard of it.
    EXPECT_THAT(log, ElementsAre("Cone TriggerEnter <gone>", "Cone TriggerExit <gone>"));
}

}  // namespace
}  // namespace kl::test

namespace kl::test {
namespace {

// The world skips colliders whose placement did not change since its last step, so every kind of
// change above a collider has to reach it: a trigger two levels down, away from a pad, is brought
// onto it by a change made higher up.
TEST(Contacts, ChangesAboveAColliderReachItAtTheNextStep) {
    struct Case {
        const char* name;
        void (*change)(Transform& top, Transform& middle, Transform& holder, Collider& sensor);
    };
    const Case cases[] = {
        {"the top moved",
         [](Transform& top, Transform&, Transform&, Collider&) {
             top.SetPosition({5, 0, 0});
         }},
        {"the middle grown",
         [](Transform&, Transform& middle, Transform&, Collider&) {
             middle.SetLocalScale({12, 12, 12});
         }},
        {"the middle put under a holder", [](Transform&, Transform& middle, Transform& holder,
                                             Collider&) { middle.SetParent(&holder, false); }},
        // Read in between: the sensor's pose is settled again before the second move.
        {"the top moved twice, read between",
         [](Transform& top, Transform& middle, Transform&, Collider&) {
             top.SetPosition({2, 0, 0});
             (void)middle.GetChild(0)->Position();
             top.SetPosition({5, 0, 0});
         }},
        // Not a change of placement, but it moves the shape all the same.
        {"the sensor's centre moved",
         [](Transform&, Transform&, Transform&, Collider& sensor) {
             sensor.center = {5, 0, 0};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine engine;
        NoticeLog log;
        GameObject* top = Make("Top", {0, 0, 0});
        GameObject* middle = Make("Middle", {0, 0, 0}, nullptr, top->GetTransform());
        GameObject* sensor = Make("Sensor", {0, 0, 0}, &log, middle->GetTransform());
        Collider* shape = AddCollider<SphereCollider>(sensor, true);
        GameObject* holder = Make("Holder", {5, 0, 0});
        AddCollider<BoxCollider>(Make("Pad", {5, 0, 0}), false);
        Steps(2);
        ASSERT_TRUE(log.empty());
        c.change(*top->GetTransform(), *middle->GetTransform(), *holder->GetTransform(), *shape);
        Steps(1);
        EXPECT_THAT(log, ElementsAre("Sensor TriggerEnter Pad"));
    }
}

}  // namespace
}  // namespace kl::test

namespace kl::test {
namespace {

// A collider enabled after another was disabled takes over its bookkeeping: nothing of the old
// one (shape, place, body, contacts) may stay with it.
TEST(Contacts, AColliderEnabledAfterAnotherWasDisabledStartsAfresh) {
    Engine engine;
    NoticeLog log;
    AddCollider<BoxCollider>(Make("Near", {0, 0, 0}), false);
    AddCollider<BoxCollider>(Make("Far", {10, 0, 0}), false);
    GameObject* carrier = Make("Carrier", {0, 0, 0});
    AddBody(carrier, true);
    GameObject* first = Make("First", {0, 0, 0}, &log, carrier->GetTransform());
    AddCollider<SphereCollider>(first, true)->radius = 2;
    Steps(1);
    first->SetActive(false);
    // Of the same shape, so that only a fresh start places it anew.
    GameObject* second = Make("Second", {10, 0, 0}, &log);
    AddCollider<SphereCollider>(second, true)->radius = 2;
    Steps(1);
    EXPECT_THAT(log, ElementsAre("First TriggerEnter Near", "Second TriggerEnter Far"));
}

}  // namespace
}  // namespace kl::test
