#pragma once
// The camera rig over the kart train's test world: a straight road with road pieces, a scripted
// rider, a train of plain karts, and the rig (root, main camera with its manager below it).

#include <gtest/gtest.h>

#include "game/cameras/CameraManager.h"
#include "game/cameras/RootCameraHandler.h"
#include "karts/KartWorld.h"
#include "platform/prefs/Prefs.h"
#include "platform/render/Camera.h"

namespace kl::test {

class RigTest : public ::testing::Test {
protected:
    std::unique_ptr<Engine> engine_ = std::make_unique<Engine>();
    Engine& engine() { return *engine_; }
    StraightRoad* road = nullptr;
    std::vector<RoadPath*> pieces;
    TestRider* rider = nullptr;
    KartController* con = nullptr;
    RootCameraHandler* root = nullptr;
    Camera* cam = nullptr;
    CameraManager* manager = nullptr;

    void SetUp() override { Prefs::UseMemory(); }
    /// A new engine and an empty world, for table cases.
    void Fresh() {
        engine_.reset();
        pieces.clear();
        engine_ = std::make_unique<Engine>();
        Prefs::UseMemory();
    }

    /// Road segments laid end to end, one road piece each.
    void MakeRoad(std::vector<float> segments) {
        road = GameObject::Create("Road")->AddComponent<StraightRoad>();
        road->lengths = segments;
        for (size_t i = 0; i < segments.size(); ++i) {
            GameObject* piece = GameObject::Create("Piece" + std::to_string(i), road->GetTransform());
            pieces.push_back(piece->AddComponent<RoadPath>());
            road->pieces[piece] = static_cast<int>(i);
        }
    }

    /// A keyframe on a segment of the road (its own piece), tweened over `withIn` seconds.
    CameraAnimationKeyframe Key(int segment, float distance, Vector3 position, float withIn = 0.5f) const {
        CameraAnimationKeyframe k;
        k.road = pieces.at(size_t(segment));
        k.pathDesc = segment;
        k.activationDistance = distance;
        k.camPosLocal = position;
        k.camRotLocal = {20, 0, 0};
        k.fieldOfView = 50;
        k.withIn = withIn;
        return k;
    }

    /// The rig with these keyframes, then the rider and its train (on the road made before).
    void Build(std::vector<float> kartLengths, std::vector<CameraAnimationKeyframe> keyframes = {}) {
        GameObject* rig = GameObject::Create("Camera Rig");
        root = rig->AddComponent<RootCameraHandler>();
        GameObject* main = GameObject::Create("Main Camera", rig->GetTransform());
        main->tag = "MainCamera";
        main->GetTransform()->SetLocalPosition({0, 8, -12});
        cam = main->AddComponent<Camera>();
        manager = main->AddComponent<CameraManager>();
        manager->camRuntimeAnim.keyframes = std::move(keyframes);

        GameObject* p = GameObject::Create("Player");
        rider = p->AddComponent<TestRider>();
        rider->road = road;
        rider->group = GameObject::Create("Group", p->GetTransform())->GetTransform();
        GameObject* c = GameObject::Create("Karts", p->GetTransform());
        c->tag = KartController::kTag;
        c->SetActive(false);
        for (size_t i = 0; i < kartLengths.size(); ++i)
            MakeKart("Kart" + std::to_string(i), kartLengths[i], c->GetTransform());
        con = c->AddComponent<KartController>();
        c->SetActive(true);
        engine().RunFrames(2);  // the train seats its karts, a frame later the root takes the head
    }

    Transform* Head() const { return con->GetFirstKart()->GetTransform(); }
    Vector3 RootPosition() const { return root->GetTransform()->Position(); }
};

}  // namespace kl::test
