/*
 * Builds a playable scene purely in code: a rider that circles while the button is held, hopping
 * crates, and the road, camera, light and HUD around them. BuildSandboxScene makes the moving
 * objects first and then passes the rider to AddLooks, which hangs the kart's shapes and the
 * camera on it. The behaviours move only their own transforms, and child objects follow. Road and
 * rider share no data, only matching numbers.
 */
#include "app/Sandbox.h"

#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/Input.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/RenderWorld.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"

namespace kl {
namespace {

// Turning and stepping forward by amounts proportional to the frame time traces a circle whose
// radius is speed divided by the turn rate in radians: 6 / 0.2094, about 28.65 units.
class SandboxRider final : public Behaviour {
public:
    // kRoadRadius repeats this value and turnRate as literals, so a change to either must be made
    // there too or the rider leaves the road.
    float speed = 6.0f;
    float turnRate = 12.0f;  // degrees per second while moving

    void Update() override {
        if (!Input::GetMouseButton(0)) return;
        Transform* t = GetTransform();
        // The turn comes before the step. At 1/60 s a frame that is 0.2 degrees and then 0.1
        // units.
        t->Rotate(Vec3::up, turnRate * Time::DeltaTime());
        t->Translate(Vec3::forward * speed * Time::DeltaTime());
    }
};

class SandboxCrate final : public Behaviour {
public:
    void Start() override { StartRoutine(Hop()); }

private:
    // The loop has no end of its own; each round suspends at both waits, which is what lets the
    // frame go on.
    Routine Hop() {
        for (;;) {
            co_await WaitSeconds(Random::Range(0.2f, 0.6f));
            Transform* t = GetTransform();
            // The raised position lasts until the routine resumes after NextFrame, so a hop is a
            // one-frame jump of up to 0.5 units, not an arc.
            t->SetLocalPosition(t->LocalPosition() + Vector3(0, Random::Range(0.0f, 0.5f), 0));
            co_await NextFrame();
            // Sets the height to 0 instead of undoing the random rise, so no error builds up. This
            // assumes a crate whose resting local height is 0; x and z are kept.
            t->SetLocalPosition(Vector3(t->LocalPosition().x, 0, t->LocalPosition().z));
        }
    }
};

// --- looks: renderers, camera, light and a small HUD so the sandbox can be seen.
constexpr float kRoadRadius = 6.0f / (12.0f * Mathf::Deg2Rad);  // the rider's turning circle

// Position and scale are local to the parent, so shapes hung on the rider move and turn with it.
GameObject* AddShape(const char* name, Transform* parent, PrimitiveType type, Color colour, Vector3 position,
                     Vector3 scale) {
    GameObject* go = GameObject::Create(name, parent);
    go->GetTransform()->SetLocalPosition(position);
    go->GetTransform()->SetLocalScale(scale);
    go->AddComponent<MeshRenderer>(type, colour);
    return go;
}

void AddLooks(Scene& scene, GameObject* rider) {
    GameObject* sun = GameObject::Create("Sun", &scene);
    sun->GetTransform()->SetEulerAngles({50, -30, 0});
    sun->AddComponent<Light>()->intensity = 0.85f;

    auto* ground = GameObject::Create("Ground", &scene);
    ground->GetTransform()->SetLocalScale({30, 1, 30});
    ground->GetTransform()->SetLocalPosition({kRoadRadius, -0.02f, 0});
    ground->AddComponent<MeshRenderer>(PrimitiveType::Plane, Color(0.52f, 0.82f, 0.42f));

    // The road follows the rider's turning circle.
    std::vector<Vector3> points, normals;
    // 121 points along an arc around (kRoadRadius, 0, 0), from -0.4 to about 3.37 radians. Angle 0
    // falls on the origin with the road heading along +z; the negative start lays some road behind
    // that point.
    for (int i = 0; i <= 120; ++i) {
        const float a = static_cast<float>(i) / 120.0f * Mathf::PI * 1.2f - 0.4f;
        points.emplace_back(kRoadRadius - kRoadRadius * std::cos(a), 0, kRoadRadius * std::sin(a));
        normals.push_back(Vec3::up);
    }
    GameObject* road = GameObject::Create("Road", &scene);
    road->AddComponent<MeshRenderer>(Mesh::CreateRibbon(points, normals, 5.0f), Color(0.97f, 0.86f, 0.62f));
    // The kerb reuses the road's points, one unit wider and slightly lower. Road at 0, kerb at
    // -0.005 and ground at -0.02 keep the three surfaces from being coplanar, which would make
    // them flicker through each other.
    for (Vector3& p : points) p.y = -0.005f;
    GameObject* kerb = GameObject::Create("Kerb", &scene);
    kerb->AddComponent<MeshRenderer>(Mesh::CreateRibbon(points, normals, 6.0f), Color(0.98f, 0.98f, 1.0f));

    Transform* body = rider->GetTransform();
    AddShape("Kart", body, PrimitiveType::Box, Color(1.0f, 0.36f, 0.42f), {0, 0.45f, 0}, {1.3f, 0.55f, 2.0f});
    AddShape("Seat", body, PrimitiveType::Box, Color(0.25f, 0.3f, 0.45f), {0, 0.85f, -0.3f},
             {0.9f, 0.35f, 0.7f});
    AddShape("Body", body, PrimitiveType::Capsule, Color(0.3f, 0.62f, 1.0f), {0, 1.35f, -0.2f},
             {0.55f, 0.45f, 0.55f});
    AddShape("Head", body, PrimitiveType::Sphere, Color(1.0f, 0.84f, 0.66f), {0, 2.0f, -0.2f},
             {0.6f, 0.6f, 0.6f});
    // The low bit of i picks the side and i < 2 the front pair: 0 is front at x -0.7, 3 is rear at
    // x 0.7.
    for (int i = 0; i < 4; ++i) {
        GameObject* wheel =
            AddShape("Wheel", body, PrimitiveType::Cylinder, Color(0.2f, 0.2f, 0.25f),
                     {i % 2 ? 0.7f : -0.7f, 0.28f, i < 2 ? 0.65f : -0.65f}, {0.5f, 0.1f, 0.5f});
        // Lays the cylinder on its side, so that its axis becomes the axle and the 0.1 scale the
        // wheel's thickness.
        wheel->GetTransform()->SetLocalEulerAngles({0, 0, 90});
        wheel->GetComponent<MeshRenderer>()->shadowCastingMode = ShadowCastingMode::Off;
    }

    // As a child of the rider the camera follows without a script. Tilted 28 degrees from 7.5 up,
    // its centre line meets the ground about 14.1 ahead of it, some 4.6 in front of the rider.
    GameObject* cameraGo = GameObject::Create("Main Camera", body);
    cameraGo->tag = "MainCamera";
    cameraGo->GetTransform()->SetLocalPosition({0, 7.5f, -9.5f});
    cameraGo->GetTransform()->SetLocalEulerAngles({28, 0, 0});
    cameraGo->AddComponent<Camera>()->fieldOfView = 55;

    GameObject* canvasGo = GameObject::Create("HUD", &scene);
    canvasGo->AddComponent<RectTransform>();
    canvasGo->AddComponent<Canvas>();
    canvasGo->AddComponent<CanvasScaler>();

    GameObject* level = GameObject::Create("Level", canvasGo->GetTransform());
    RectTransform::AddPinned(level, {0.5f, 1}, {0, -170}, {900, 120});
    auto* levelText = level->AddComponent<Text>();
    levelText->text = "Level 1";
    levelText->fontSize = 84;
    levelText->shadowColor = Color(0.1f, 0.2f, 0.45f, 0.45f);
    levelText->shadowOffset = {0, -6};

    GameObject* bar = GameObject::Create("Progress", canvasGo->GetTransform());
    RectTransform::AddPinned(bar, {0.5f, 1}, {0, -280}, {640, 44});
    bar->AddComponent<Image>()->color = Color(0.1f, 0.2f, 0.4f, 0.35f);
    GameObject* fill = GameObject::Create("Fill", bar->GetTransform());
    RectTransform::AddPinned(fill, {0, 0}, {0, 0}, {0, 0})->Stretch();
    auto* fillImage = fill->AddComponent<Image>();
    fillImage->color = Color(1.0f, 0.78f, 0.2f);
    fillImage->type = ImageType::Filled;
    fillImage->fillMethod = FillMethod::Horizontal;
    // A fixed picture: the fill spans the whole bar and shows 35% of it, 224 of 640 units. No code
    // here changes it as the rider moves.
    fillImage->fillAmount = 0.35f;

    GameObject* hint = GameObject::Create("Hint", canvasGo->GetTransform());
    RectTransform::AddPinned(hint, {0.5f, 0}, {0, 260}, {1000, 100});
    auto* hintText = hint->AddComponent<Text>();
    hintText->text = "HOLD TO MOVE";
    hintText->fontSize = 60;
    hintText->shadowColor = Color(0.1f, 0.2f, 0.45f, 0.45f);
    hintText->shadowOffset = {0, -5};
}
// --- end looks

}  // namespace

void BuildSandboxScene(Scene& scene) {
    GameObject* rider = GameObject::Create("Rider", &scene);
    rider->tag = "g_player";
    rider->AddComponent<SandboxRider>();
    for (int i = 0; i < 5; ++i) {
        GameObject* crate = GameObject::Create("Crate" + std::to_string(i), &scene);
        // Alternates sides and advances 3 units a crate: (-2, 4), (2, 7), (-2, 10), (2, 13), (-2,
        // 16) in x and z.
        crate->GetTransform()->SetLocalPosition(
            Vector3(static_cast<float>(i % 2 ? 2 : -2), 0, 4.0f + 3.0f * i));
        crate->AddComponent<SandboxCrate>();
        static const Color colours[] = {Color(1.0f, 0.62f, 0.2f), Color(0.35f, 0.8f, 0.95f),
                                        Color(0.7f, 0.5f, 1.0f)};
        // The mesh sits on a child raised by 0.5, so Hop can return the crate itself to height 0
        // without sinking the box.
        GameObject* box = GameObject::Create("Box", crate->GetTransform());
        box->GetTransform()->SetLocalPosition({0, 0.5f, 0});
        box->AddComponent<MeshRenderer>(PrimitiveType::Box, colours[i % 3]);
    }
    AddLooks(scene, rider);
}

}  // namespace kl
