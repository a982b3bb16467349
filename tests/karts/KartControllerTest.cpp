#include "KartFixture.h"

#include "game/effects/Haptic.h"
#include "platform/core/Log.h"
#include "platform/sdk/Haptics.h"

using namespace kl;
using namespace kl::test;

TEST_F(KartTrainTest, StartSeatsThePlayerAheadOfTheTrain) {
    // R = 0.5 × 2 + 2 + 2 = 5.
    Build({20, 20}, {2, 2, 2});
    EXPECT_EQ(rider->initSegment, 0);
    EXPECT_FLOAT_EQ(rider->initDistance, 5);
    EXPECT_FLOAT_EQ(rider->initAbs, 5);
    EXPECT_FLOAT_EQ(rider->GetTransform()->Position().z, 5);
    ASSERT_EQ(con->GetKartCount(), 3);
    EXPECT_FLOAT_EQ(Z(0), 5);
    EXPECT_FLOAT_EQ(Z(1), 3);
    EXPECT_FLOAT_EQ(Z(2), 1);
    EXPECT_EQ(con->GetTransform()->Parent(), nullptr);  // detached, world placement kept
}

TEST_F(KartTrainTest, StartOnALaterSegmentAndTrainStraddlingTheSeam) {
    // R = 0.5 × 4 + 4 + 4 = 10 does not fit in the first segment of 6: the player starts at 4 on the second.
    Build({6, 20}, {4, 4, 4});
    EXPECT_EQ(rider->initSegment, 1);
    EXPECT_FLOAT_EQ(rider->initDistance, 4);
    EXPECT_FLOAT_EQ(rider->initAbs, 10);
    EXPECT_FLOAT_EQ(Z(1), 6);  // distance 0 of the second segment
    EXPECT_EQ(con->StateOf(con->Karts()[2].Get())->PathDescription(), 0);
    EXPECT_FLOAT_EQ(con->StateOf(con->Karts()[2].Get())->TravelledDistance(), 2);
}

TEST_F(KartTrainTest, RoadTooShortForTheTrainIsRefused) {
    LogCapture log;
    Build({3, 1}, {2, 2, 2});
    EXPECT_TRUE(con->Refused());
    EXPECT_TRUE(log.Contains("too short"));
    EXPECT_EQ(rider->initSegment, -1);
    Hold(3);  // and nothing moves or crashes afterwards
    EXPECT_EQ(con->GetKartCount(), 3);
}

TEST_F(KartTrainTest, TrainFollowsOnlyWhileHeld) {
    Build({50}, {2, 2});
    rider->MoveTo(0, 10);
    engine().Frame();  // not held: the train stays
    EXPECT_FLOAT_EQ(Z(0), 3);
    Hold(1);
    EXPECT_FLOAT_EQ(Z(0), 10);
    EXPECT_FLOAT_EQ(Z(1), 8);
}

TEST_F(KartTrainTest, KartJoiningNearTheSegmentEndCarriesOver) {
    struct Case {
        std::vector<float> road;
        float headAt;
        int segment;
        float distance;
        float z;
        bool riderPastTheEnd;
    };
    const Case cases[] = {
        {{10, 10}, 9.5f, 1, 0.5f, 10.5f, false},  // 9.5 + 1 on a segment of 10: 0.5 on the next
        {{10}, 9.5f, 0, 10.0f, 10.0f, true},      // no next segment: the road's end point
        {{10}, 10.0f, 0, 10.0f, 10.0f, true},     // at the very end
        {{10, 10}, 4.0f, 0, 5.0f, 5.0f, false},
        {{10, 0.25f, 10}, 9.5f, 2, 0.25f, 10.5f, false},  // over a segment shorter than the excess
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headAt);
        Fresh();
        Build(c.road, {1});
        rider->MoveTo(0, c.headAt);
        Hold(1);
        int changes = 0;
        con->OnKartChange.AddListener([&] { ++changes; });
        Kart* joining = MakeKart("Waiting", 1);
        EXPECT_TRUE(con->AddKart(joining, false));
        EXPECT_FALSE(con->AddKart(joining, false));  // already in the train
        EXPECT_EQ(changes, 1);
        ASSERT_EQ(con->GetKartCount(), 2);
        EXPECT_EQ(con->GetFirstKart(), joining);
        EXPECT_EQ(joining->GetTransform()->Parent(), con->GetTransform());
        const KartState* s = con->StateOf(joining);
        EXPECT_EQ(s->PathDescription(), c.segment);
        EXPECT_FLOAT_EQ(s->TravelledDistance(), c.distance);
        EXPECT_FLOAT_EQ(joining->GetTransform()->Position().z, c.z);
        // The rider is pushed by the spacing, past the road's end too: that starts the road's end.
        EXPECT_EQ(rider->pushes, std::vector<float>{1.0f});
        EXPECT_EQ(rider->PathTravelled() > road->SegmentLength(rider->CurrentSegment()), c.riderPastTheEnd);
        EXPECT_EQ(s->BehindKart(), con->Karts()[1].Get());
        EXPECT_EQ(con->States()[1]->AheadKart(), joining);
        EXPECT_EQ(camera->head.Get(), joining->GetTransform());
    }
}

TEST_F(KartTrainTest, LosingTheMiddleKartClosesTheGapSmoothly) {
    Build({100}, {2, 2, 2, 2, 2});  // player at 9; karts at 9, 7, 5, 3, 1
    Kart* lost = con->Karts()[2].Get();
    con->RemoveKart(lost);
    ASSERT_EQ(con->GetKartCount(), 4);
    EXPECT_FALSE(con->States()[0]->IsStateDirty());
    EXPECT_FALSE(con->States()[1]->IsStateDirty());
    EXPECT_TRUE(con->States()[2]->IsStateDirty());
    EXPECT_TRUE(con->States()[3]->IsStateDirty());
    EXPECT_FLOAT_EQ(con->States()[2]->DirtyMoveSpeed(), 20);
    EXPECT_EQ(con->ReviveData().size(), 1u);
    EXPECT_EQ(camera->stops, 0);

    // Released frames: the catch-up rate does not rise.
    engine().RunFrames(10);
    EXPECT_FLOAT_EQ(con->States()[2]->DirtyMoveSpeed(), 20);

    Hold(1);
    EXPECT_FLOAT_EQ(Z(0), 9);
    EXPECT_FLOAT_EQ(Z(1), 7);
    EXPECT_GT(Z(2), 3.1f);  // glides, does not jump
    EXPECT_LT(Z(2), 4.9f);
    Hold(30);  // half a held second: 20 + 15
    EXPECT_NEAR(con->States()[3]->DirtyMoveSpeed(), 35, 1.0f);
    Hold(120);
    EXPECT_FALSE(con->States()[2]->IsStateDirty());
    EXPECT_FLOAT_EQ(Z(2), 5);
    EXPECT_FLOAT_EQ(Z(3), 3);
    // The small tween stops one step short of its end value (30 per second: 0.5 a frame).
    EXPECT_NEAR(con->States()[3]->DirtyMoveSpeed(), 79.5f, 1e-3f);
}

// A kart lost while it closes a gap takes its catch-up tween with it; the others go on with theirs.
TEST_F(KartTrainTest, AKartLostWhileClosingAGapEndsItsCatchUp) {
    Build({100}, {2, 2, 2, 2, 2});
    con->RemoveKartAt(2);
    Hold(5);
    KTweener::BaseTweenHandle* running = con->States()[2]->DirtyTweener();
    ASSERT_NE(running, nullptr);
    ASSERT_TRUE(running->IsPlaying());
    const size_t tweens = KTweener::KTween::instance->tweens.size();
    con->RemoveKartAt(2);  // the one that was closing the gap
    EXPECT_EQ(KTweener::KTween::instance->tweens.size(), tweens - 1);
    Hold(150);
    ASSERT_EQ(con->GetKartCount(), 3);
    EXPECT_FALSE(con->States()[2]->IsStateDirty());
    EXPECT_NEAR(Z(2), 5, 1e-4f);
}

TEST_F(KartTrainTest, JoiningAndLossPlayTheirHapticsOnlyWhileSwitchedOn) {
    auto device = std::make_shared<RecordingHapticsDevice>();
    engine().GetSystem<HapticsService>().SetDevice(device);
    Build({100}, {2});
    con->AddKart(MakeKart("A", 2), false);
    con->RemoveKart(con->Karts()[0].Get());
    EXPECT_EQ(device->Names(), (std::vector<std::string_view>{"Success", "Failure"}));
    Prefs::SetInt(Haptic::kSettingKey, 0);
    device->calls.clear();
    con->AddKart(MakeKart("B", 2), false);
    EXPECT_TRUE(device->calls.empty());
}

TEST_F(KartTrainTest, RemovingAnUnknownKartOrIndexDoesNothing) {
    Build({100}, {2, 2});
    Kart* stranger = MakeKart("Stranger", 2);
    con->RemoveKart(stranger);
    con->RemoveKartAt(5);
    con->RemoveKartAt(-1);
    EXPECT_EQ(con->GetKartCount(), 2);
    EXPECT_TRUE(con->ReviveData().empty());
}

TEST_F(KartTrainTest, LosingTheLastKartKillsAndReviveRestoresExactlyTheLostOnes) {
    Build({100}, {2, 2, 2});  // karts at 5, 3, 1
    Collider *bladeA = nullptr, *bladeB = nullptr;
    KartObstacle* a = MakeObstacle("A", bladeA);
    KartObstacle* b = MakeObstacle("B", bladeB);

    Hit(con->Karts()[2].Get(), bladeA);  // the tail goes to A
    EXPECT_EQ(a->KartHitCount(), 1);
    engine().Frame();
    rider->MoveTo(0, 20);
    Hold(60);  // the train moves on: head 20, kart 1 at 18

    Kart* head = con->Karts()[0].Get();
    Hit(head, bladeB);  // B discards A's record, then takes both remaining karts
    Hit(head, bladeB);  // one hit per handler
    Hit(con->Karts()[0].Get(), bladeB);
    EXPECT_EQ(b->KartHitCount(), 2);
    EXPECT_EQ(con->GetKartCount(), 0);
    EXPECT_EQ(rider->kills, 1);
    EXPECT_EQ(camera->stops, 1);
    ASSERT_EQ(con->ReviveData().size(), 2u);
    EXPECT_EQ(con->ReviveData()[0].cart->name, "Kart0");
    EXPECT_EQ(con->ReviveData()[1].cart->name, "Kart1");
    EXPECT_FALSE(con->ReviveData()[0].cart->ActiveSelf());
    EXPECT_FLOAT_EQ(con->ReviveData()[0].travelDistance, 20);
    EXPECT_FLOAT_EQ(con->ReviveData()[1].travelDistance, 18);
    engine().Frame();

    con->Revive();
    EXPECT_EQ(rider->revives, 1);
    EXPECT_FALSE(b->GetGameObject()->ActiveSelf());
    EXPECT_TRUE(a->GetGameObject()->ActiveSelf());
    ASSERT_EQ(con->GetKartCount(), 2);
    EXPECT_EQ(con->Karts()[0]->GetGameObject()->name, "Kart0");
    EXPECT_EQ(con->Karts()[1]->GetGameObject()->name, "Kart1");
    EXPECT_TRUE(con->Karts()[0]->GetGameObject()->ActiveInHierarchy());
    EXPECT_EQ(con->Karts()[1]->GetTransform()->Parent(), con->GetTransform());
    EXPECT_FLOAT_EQ(Z(0), 20);
    EXPECT_FLOAT_EQ(Z(1), 18);
    EXPECT_FLOAT_EQ(con->Karts()[1]->KartLength(), 2);
    EXPECT_EQ(con->States()[1]->AheadKart(), con->Karts()[0].Get());
    EXPECT_TRUE(con->ReviveData().empty());
    EXPECT_EQ(camera->revives, 1);

    con->Revive();  // nothing left to revive, and the player lives
    EXPECT_EQ(rider->revives, 1);
}

TEST_F(KartTrainTest, SecondObstacleDiscardsTheFirstOnesRecords) {
    Build({100}, {2, 2, 2});
    Collider *bladeA = nullptr, *bladeB = nullptr;
    MakeObstacle("A", bladeA);
    MakeObstacle("B", bladeB);
    Hit(con->Karts()[2].Get(), bladeA);
    ASSERT_EQ(con->ReviveData().size(), 1u);
    Ref<GameObject> firstCopy = con->ReviveData()[0].cart;
    Hit(con->Karts()[1].Get(), bladeB);
    ASSERT_EQ(con->ReviveData().size(), 1u);
    EXPECT_EQ(con->ReviveData()[0].cart->name, "Kart1");
    engine().Frame();
    EXPECT_FALSE(firstCopy);  // destroyed
    con->Revive();            // the player is alive: nothing happens
    EXPECT_EQ(con->GetKartCount(), 1);
}

TEST_F(KartTrainTest, OnlyKartsOfTheTrainReactToObstacles) {
    Build({100}, {2, 2});
    Collider *bladeA = nullptr, *bladeB = nullptr;
    MakeObstacle("A", bladeA);
    auto* drop = MakeObstacle("B", bladeB);
    Hit(con->Karts()[1].Get(), bladeA);
    ASSERT_EQ(con->ReviveData().size(), 1u);
    Ref<GameObject> recordA = con->ReviveData()[0].cart;

    // A waiting kart brushing blade B: no record lost, no hit counted.
    Kart* waiting = MakeKart("Waiting", 2);
    waiting->GetTransform()->SetPosition({0, 0, 40});
    Hit(waiting, bladeB);
    engine().Frame();
    EXPECT_EQ(drop->KartHitCount(), 0);
    EXPECT_TRUE(drop->GetGameObject()->ActiveSelf());
    ASSERT_EQ(con->ReviveData().size(), 1u);
    EXPECT_TRUE(recordA);
    EXPECT_EQ(con->GetKartCount(), 1);

    // Once it has joined, the same blade knocks it off.
    ASSERT_TRUE(con->AddKart(waiting, false));
    Hit(waiting, bladeB);
    EXPECT_EQ(con->GetKartCount(), 1);
    EXPECT_EQ(drop->KartHitCount(), 1);
    ASSERT_EQ(con->ReviveData().size(), 1u);
    EXPECT_EQ(con->ReviveData()[0].cart->name, "Waiting");
    engine().Frame();
    EXPECT_FALSE(recordA);
}

namespace {
// A cart body in the kart, as a content kart's cart holder rides: kinematic, with a trigger.
Rigidbody* GiveCart(Kart* kart) {
    GameObject* cart = GameObject::Create("CartBody", kart->GetTransform());
    cart->GetTransform()->SetAsFirstSibling();
    cart->GetTransform()->SetLocalPosition({0, 0.25f, 0.5f});
    auto* body = cart->AddComponent<Rigidbody>();
    body->isKinematic = true;
    body->useGravity = false;
    body->constraints = RigidbodyConstraints::FreezeRotationX;
    cart->AddComponent<BoxCollider>()->isTrigger = true;
    kart->cartBody = body;
    return body;
}
}  // namespace

// After three and a half seconds the thrown cart is out of sight: back in its kart while the kart
// is a revive record, destroyed when the record was discarded meanwhile.
TEST_F(KartTrainTest, ThrownPartsGoHomeOrAreDestroyedAfterThreeAndAHalfSeconds) {
    for (const bool discarded : {false, true}) {
        SCOPED_TRACE(discarded);
        Fresh();
        Build({100}, {2, 2});
        Kart* lost = con->Karts()[1].Get();
        Rigidbody* body = GiveCart(lost);
        Ref<GameObject> thrown = body->GetGameObject();
        Ref<GameObject> kartObject = lost->GetGameObject();
        con->RemoveKart(lost);
        EXPECT_EQ(thrown->GetTransform()->Parent(), nullptr);
        EXPECT_FALSE(body->isKinematic);
        EXPECT_FALSE(thrown->GetComponent<BoxCollider>()->isTrigger) << "it lands on the road";
        // Force × 20 along right ± 1, up in [0.1, 0.5], forward in [0.1, 0.2], on a body of mass 1.
        const Vector3 v = body->Velocity();
        EXPECT_NEAR(std::fabs(v.x), 20, 1e-3f);
        EXPECT_GE(v.y, 2 - 1e-3f);
        EXPECT_LE(v.y, 10 + 1e-3f);
        EXPECT_GE(v.z, 2 - 1e-3f);
        EXPECT_LE(v.z, 4 + 1e-3f);
        engine().Frame();
        ASSERT_TRUE(kartObject) << "the lost kart is its own revive record";
        EXPECT_FALSE(kartObject->ActiveSelf());
        if (discarded) {
            con->DiscardReviveData();
            engine().Frame();
            EXPECT_FALSE(kartObject);
            EXPECT_TRUE(thrown) << "a part in the air flies on";
        }
        engine().RunFrames(200);  // 3.33 s
        ASSERT_TRUE(thrown);
        EXPECT_EQ(thrown->GetTransform()->Parent(), nullptr);
        engine().RunFrames(12);
        if (discarded) {
            EXPECT_FALSE(thrown);
            continue;
        }
        ASSERT_TRUE(thrown);
        EXPECT_EQ(thrown->GetTransform()->Parent(), kartObject->GetTransform());
        EXPECT_EQ(thrown->GetTransform()->GetSiblingIndex(), 0);
        EXPECT_EQ(thrown->GetTransform()->LocalPosition(), Vector3(0, 0.25f, 0.5f));
        EXPECT_FALSE(thrown->ActiveInHierarchy());
        EXPECT_TRUE(body->isKinematic);
        EXPECT_EQ(body->constraints, RigidbodyConstraints::FreezeRotationX);
        EXPECT_TRUE(thrown->GetComponent<BoxCollider>()->isTrigger);
        con->DiscardReviveData();
        engine().Frame();
        EXPECT_FALSE(kartObject);
        EXPECT_FALSE(thrown) << "it goes with its record";
    }
}

// A kart revived and knocked off again within three and a half seconds of its first loss: the
// first loss's clean-up leaves the second throw in the air.
TEST_F(KartTrainTest, AnOlderCleanUpLeavesANewerThrowAlone) {
    Build({100}, {2});
    Kart* kart = con->Karts()[0].Get();
    Rigidbody* body = GiveCart(kart);
    Collider *bladeA = nullptr, *bladeB = nullptr;
    MakeObstacle("A", bladeA);
    MakeObstacle("B", bladeB);
    Hit(kart, bladeA);
    ASSERT_EQ(rider->kills, 1);
    engine().RunFrames(60);
    con->Revive();
    ASSERT_EQ(con->GetKartCount(), 1);
    EXPECT_EQ(body->GetTransform()->Parent(), kart->GetTransform()) << "the revive takes the cart back";
    EXPECT_TRUE(body->isKinematic);
    engine().RunFrames(60);
    Hit(kart, bladeB);  // its hit volume reacts again
    ASSERT_EQ(con->GetKartCount(), 0);
    EXPECT_EQ(body->GetTransform()->Parent(), nullptr);
    engine().RunFrames(120);  // the first loss's clean-up is due
    EXPECT_EQ(body->GetTransform()->Parent(), nullptr);
    EXPECT_FALSE(body->isKinematic);
    engine().RunFrames(100);  // the second one's
    EXPECT_EQ(body->GetTransform()->Parent(), kart->GetTransform());
}

// A record waits switched off where its kart was lost: driving over it neither picks it up nor
// does an obstacle standing there knock it off again.
TEST_F(KartTrainTest, ARecordTakesNoPartInPlay) {
    Build({100}, {2, 2});
    Collider* blade = nullptr;
    KartObstacle* obstacle = MakeObstacle("A", blade);
    Kart* lost = con->Karts()[1].Get();
    Hit(lost, blade);
    ASSERT_EQ(con->ReviveData().size(), 1u);
    const Vector3 at = lost->GetTransform()->Position();
    obstacle->GetTransform()->SetPosition(at);
    rider->GetTransform()->SetPosition(at);
    engine().RunFrames(3);  // the player's collider and the blade both overlap the record
    EXPECT_EQ(con->GetKartCount(), 1);
    EXPECT_EQ(obstacle->KartHitCount(), 1);
    ASSERT_EQ(con->ReviveData().size(), 1u);
    EXPECT_EQ(con->ReviveData()[0].cart.Get(), lost->GetGameObject());
    // Told directly, it still refuses: a record comes back only by a revive, and it was hit once.
    lost->GetComponentInChildren<KartCollector>(true)->OnTriggerEnter(riderCollider);
    EXPECT_FALSE(con->AddKart(lost, false));
    Hit(lost, blade);
    EXPECT_EQ(con->GetKartCount(), 1);
    EXPECT_EQ(obstacle->KartHitCount(), 1);
}

// The level ends with records and parts in the air: the records go with the train, and the parts
// with their clean-up (here the train's own, as there is no session).
TEST_F(KartTrainTest, RecordsAreGoneCleanlyWhenTheTrainIs) {
    Build({100}, {2, 2, 2});
    Ref<GameObject> cart = GiveCart(con->Karts()[2].Get())->GetGameObject();
    con->RemoveKartAt(2);
    con->RemoveKartAt(1);
    ASSERT_EQ(con->ReviveData().size(), 2u);
    const Ref<GameObject> a = con->ReviveData()[0].cart, b = con->ReviveData()[1].cart;
    Destroy(con->GetGameObject());
    engine().Frame();
    EXPECT_FALSE(a);
    EXPECT_FALSE(b);
    EXPECT_FALSE(cart);
}

TEST_F(KartTrainTest, CollectorIgnoresADyingPlayer) {
    Build({100}, {2});
    Kart* waiting = MakeKart("Waiting", 2);
    waiting->GetTransform()->SetPosition({0, 0, 30});
    auto* collector = waiting->GetComponentInChildren<KartCollector>();
    engine().Frame();
    rider->dying = true;
    collector->OnTriggerEnter(riderCollider);
    EXPECT_FALSE(collector->Equiped());
    EXPECT_EQ(con->GetKartCount(), 1);
    rider->dying = false;
    collector->OnTriggerEnter(riderCollider);
    EXPECT_TRUE(collector->Equiped());
    EXPECT_EQ(con->GetKartCount(), 2);
    EXPECT_EQ(con->GetFirstKart(), waiting);
    // Something that is not the player does nothing.
    Kart* other = MakeKart("Other", 2);
    other->GetComponentInChildren<KartCollector>()->OnTriggerEnter(
        waiting->GetComponentInChildren<Collider>());
    EXPECT_EQ(con->GetKartCount(), 2);
}

TEST_F(KartTrainTest, BeyondTheRoadTheTrainFollowsTheHead) {
    Build({20}, {2, 2, 2});
    rider->MoveTo(0, 19);
    Hold(1);
    EXPECT_FLOAT_EQ(Z(0), 19);
    rider->leftRoad = true;
    rider->step = 0.5f;
    rider->GetTransform()->SetPosition({0, 0, 21});
    engine().Frame();  // off the road the train is placed even without a press
    EXPECT_TRUE(con->States()[0]->IsInMulState());
    EXPECT_FLOAT_EQ(Z(0), 21.5f);  // the step is added on the first frame only
    // The head is 1.5 past the road's end, less than the spacing: kart 1 stays on the road.
    EXPECT_FALSE(con->States()[1]->IsInMulState());
    EXPECT_FLOAT_EQ(Z(1), 19.5f);
    EXPECT_FLOAT_EQ(Z(2), 17.5f);
    rider->GetTransform()->SetPosition({0, 0, 23});
    engine().Frame();
    EXPECT_FLOAT_EQ(Z(0), 23);
    EXPECT_TRUE(con->States()[1]->IsInMulState());  // 3 past the end: it follows the head
    EXPECT_EQ(con->States()[1]->PathDescription(), -1);
    EXPECT_FLOAT_EQ(Z(1), 21);
    EXPECT_FALSE(con->States()[2]->IsInMulState());
    EXPECT_FLOAT_EQ(Z(2), 19);
    EXPECT_EQ(con->States()[2]->PathDescription(), 0);
}

TEST(CartExtTest, SetActiveObjectsTouchesOnlyWhatDiffers) {
    Engine engine;
    GameObject* a = GameObject::Create("a");
    GameObject* b = GameObject::Create("b");
    b->SetActive(false);
    Ref<GameObject> gone = GameObject::Create("gone");
    DestroyImmediate(gone.Get());
    CartExt::SetActiveObjects({a, b, gone, nullptr}, true);
    EXPECT_TRUE(a->ActiveSelf());
    EXPECT_TRUE(b->ActiveSelf());
    CartExt::SetActiveObjects({a, b}, false);
    EXPECT_FALSE(a->ActiveSelf());
    EXPECT_FALSE(b->ActiveSelf());
}
