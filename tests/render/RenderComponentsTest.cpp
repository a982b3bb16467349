/*
 * Checks the parts that feed the renderer: camera projection, material instances, global shader
 * colours, scene lighting, the list of live renderers and generated meshes. Each test that needs a
 * scene builds its own Engine and creates objects in it, because cameras, renderers and global
 * colours are looked up through static calls that answer for the current engine. Most expectations
 * compare two routes to one result, such as a projection against its inverse or the renderer list
 * against a plain model of it, and the rest use values worked out by hand.
 */
#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/input/InputState.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/RenderWorld.h"
#include "platform/render/Renderer.h"

namespace kl {
namespace {

// One camera pose and screen to try. Angles are in degrees, and the cases fill the fields by
// position, so the field order matters.
struct CameraCase {
    Vector3 position;
    Vector3 euler;
    float fov;
    int width, height;
};

TEST(Camera, WorldToScreenAndBackRoundTrip) {
    const CameraCase cases[] = {
        {{0, 0, 0}, {0, 0, 0}, 60, 540, 960},
        {{3, 8, -10}, {30, 15, 0}, 45, 1080, 1920},
        {{-2, 1, 5}, {-10, 200, 5}, 90, 800, 600},
    };
    for (const CameraCase& c : cases) {
        // Built inside the loop, so each case's camera goes away with its engine before the next
        // case starts.
        Engine engine;
        Screen::SetSize(c.width, c.height);
        GameObject* go = GameObject::Create("Camera");
        go->GetTransform()->SetPosition(c.position);
        go->GetTransform()->SetEulerAngles(c.euler);
        Camera* cam = go->AddComponent<Camera>();
        cam->fieldOfView = c.fov;
        // x and y are pixels and z is the depth in front of the camera. Depth can't be 0, since
        // every pixel would then fall on the same point. The points needn't be on the screen:
        // (100, 700) lies above the 600 pixel high third case and must still come back unclamped.
        for (const Vector3 screen : {Vector3(0, 0, 1), Vector3(270, 480, 10), Vector3(100, 700, 55.5f)}) {
            const Vector3 world = cam->ScreenToWorldPoint(screen);
            const Vector3 back = cam->WorldToScreenPoint(world);
            EXPECT_NEAR(back.x, screen.x, 1e-2f);
            EXPECT_NEAR(back.y, screen.y, 1e-2f);
            EXPECT_NEAR(back.z, screen.z, 1e-3f);
        }
    }
    // The loop leaves the screen at 800×600; the size is set through a static call, so it is put
    // back for whatever runs next.
    Screen::SetSize(540, 960);
}

TEST(Camera, ProjectsLikeTheGpuMatrices) {
    Engine engine;
    Screen::SetSize(540, 960);
    GameObject* go = GameObject::Create("Camera");
    go->GetTransform()->SetPosition({1, 2, -6});
    go->GetTransform()->SetEulerAngles({12, -20, 0});
    Camera* cam = go->AddComponent<Camera>();
    // The screen centre lies straight ahead; a point to the camera's right lands right of centre.
    const Vector3 ahead = go->GetTransform()->Position() + go->GetTransform()->Forward() * 5.0f;
    // Half of 540×960 is (270, 480), whatever the camera's pose.
    EXPECT_NEAR(cam->WorldToScreenPoint(ahead).x, 270, 1e-2f);
    EXPECT_NEAR(cam->WorldToScreenPoint(ahead).y, 480, 1e-2f);
    EXPECT_GT(cam->WorldToScreenPoint(ahead + go->GetTransform()->Right()).x, 270);
    // The matrices the backend draws with agree with the screen projection.
    const Vector3 p(0.5f, 1.0f, 3.0f);
    // Matrices apply from right to left: world to view, then view to clip. The w of 1 marks p as a
    // point, so the camera's position takes part.
    const Vector4 clip = cam->ProjectionMatrix() * cam->ViewMatrix() * Vector4(p, 1);
    const Vector3 s = cam->WorldToScreenPoint(p);
    // Dividing by w gives -1..1, which is moved to 0..1 and scaled to pixels: 0 becomes 270
    // across. For y, -1 becomes 0 and 1 becomes 960, so screen y grows upwards.
    EXPECT_NEAR((clip.x / clip.w * 0.5f + 0.5f) * 540, s.x, 1e-2f);
    EXPECT_NEAR((clip.y / clip.w * 0.5f + 0.5f) * 960, s.y, 1e-2f);
}

TEST(Camera, MainIsTheEnabledCameraTaggedMainCamera) {
    Engine engine;
    GameObject* other = GameObject::Create("Other");
    // Created first and left untagged, so taking simply the first camera would give the wrong
    // answer.
    other->AddComponent<Camera>();
    GameObject* main = GameObject::Create("Main");
    main->tag = "MainCamera";
    Camera* cam = main->AddComponent<Camera>();
    EXPECT_EQ(Camera::Main(), cam);
    // The untagged camera is still enabled here, and Main returns null rather than fall back to
    // it.
    cam->SetEnabled(false);
    EXPECT_EQ(Camera::Main(), nullptr);
}

TEST(Material, RendererInstancesAreIndependent) {
    Engine engine;
    auto shared = std::make_shared<Material>("Kart", Color::Red());
    GameObject* a = GameObject::Create("A");
    GameObject* b = GameObject::Create("B");
    auto* ra = a->AddComponent<MeshRenderer>(PrimitiveType::Box);
    auto* rb = b->AddComponent<MeshRenderer>(PrimitiveType::Box);
    ra->SetSharedMaterial(shared);
    rb->SetSharedMaterial(shared);

    // The first GetMaterial call swaps the shared material for a copy owned by this renderer. The
    // next call must reach that same copy, or the emission set here would be lost.
    ra->GetMaterial().SetColor("_EmissionColor", Color::Yellow());
    ra->GetMaterial().SetColor(Color::Blue());
    EXPECT_EQ(ra->GetMaterial().GetEmission(), Color::Yellow());
    EXPECT_EQ(ra->GetSharedMaterial()->name, "Kart (Instance)");
    // The shared material and the other renderer keep their own values.
    EXPECT_EQ(shared->GetColor(), Color::Red());
    EXPECT_EQ(rb->GetSharedMaterial()->GetEmission(), Color(0, 0, 0, 1));
    // Reading through GetSharedMaterial makes no copy, so this renderer still holds the very
    // object it was given.
    EXPECT_EQ(rb->GetSharedMaterial().get(), shared.get());
    // Asking again returns the same instance, not a fresh copy.
    EXPECT_EQ(&ra->GetMaterial(), &ra->GetMaterial());
    EXPECT_EQ(ra->GetMaterial().GetColor(), Color::Blue());
}

TEST(Material, OwnColourIsWhatTheRenderersOwnMaterialWouldTake) {
    // A fresh renderer, one with a shared material, one already with its own.
    Engine engine;
    auto shared = std::make_shared<Material>("Kart", Color::Red());
    auto* fresh = GameObject::Create("A")->AddComponent<MeshRenderer>(PrimitiveType::Box);
    auto* sharing = GameObject::Create("B")->AddComponent<MeshRenderer>(PrimitiveType::Box);
    auto* own = GameObject::Create("C")->AddComponent<MeshRenderer>(PrimitiveType::Box);
    auto* reference = GameObject::Create("D")->AddComponent<MeshRenderer>(PrimitiveType::Box);
    sharing->SetSharedMaterial(shared);
    own->GetMaterial().SetEmission(Color::Yellow());
    // SetOwnColor has to give the same result from three starting points: no material set, a
    // shared one, and one the renderer already owns.
    for (MeshRenderer* r : {fresh, sharing, own}) r->SetOwnColor(Color::Blue());
    // Takes the longer route through GetMaterial on an untouched renderer, as the measure for the
    // fresh one.
    reference->GetMaterial().SetColor(Color::Blue());

    // Looks through GetSharedMaterial on purpose: GetMaterial could make the instance itself and
    // hide that SetOwnColor had not.
    EXPECT_EQ(fresh->GetSharedMaterial()->name, reference->GetSharedMaterial()->name);
    EXPECT_EQ(fresh->GetSharedMaterial()->GetEmission(), reference->GetSharedMaterial()->GetEmission());
    EXPECT_EQ(sharing->GetSharedMaterial()->name, "Kart (Instance)");
    EXPECT_EQ(shared->GetColor(), Color::Red()) << "the shared one is left alone";
    EXPECT_EQ(own->GetSharedMaterial()->GetEmission(), Color::Yellow());
    for (MeshRenderer* r : {fresh, sharing, own}) {
        EXPECT_EQ(r->GetSharedMaterial()->GetColor(), Color::Blue());
        // Its own already: asking for it makes no further copy.
        EXPECT_EQ(&r->GetMaterial(), r->GetSharedMaterial().get());
    }
}

TEST(Material, GlobalShaderColoursBelongToTheEngine) {
    {
        // The inner scope destroys this engine before the next one is made, so a colour that
        // outlived it would show up below.
        Engine engine;
        EXPECT_FALSE(Shader::HasGlobal("_KAMBIENT"));
        Shader::SetGlobalColor("_KAMBIENT", Color(0.2f, 0.3f, 0.4f, 1));
        EXPECT_EQ(Shader::GetGlobalColor("_KAMBIENT"), Color(0.2f, 0.3f, 0.4f, 1));
    }
    Engine fresh;
    EXPECT_FALSE(Shader::HasGlobal("_KAMBIENT"));
}

TEST(RenderWorld, LightingTakesThePublishedAmbientAndLightColours) {
    Engine engine;
    RenderWorld& world = RenderWorld::Current();
    const RenderSettings& s = world.settings;
    GameObject* sun = GameObject::Create("Sun");
    sun->GetTransform()->SetRotation(Quat::Euler({90, 0, 0}));
    Light* light = sun->AddComponent<Light>();
    light->color = Color(1, 0.5f, 0.5f);
    light->intensity = 2;
    // Stays active to the end of the test, so it would be picked up if point lights counted.
    GameObject::Create("Lamp")->AddComponent<Light>()->type = LightType::Point;  // never the main light

    SceneLighting l = world.Lighting();
    EXPECT_EQ(l.ambientSky, s.ambientSky * s.ambientIntensity);
    EXPECT_EQ(l.ambientGround, s.ambientGround * s.ambientIntensity);
    // Colour times intensity, alpha included: (1, 0.5, 0.5, 1) × 2 = (2, 1, 1, 2).
    EXPECT_EQ(l.lightColour, Color(2, 1, 1, 2));
    EXPECT_LT(Vec3::Distance(l.lightDirection, light->Direction()), 1e-5f);

    // Publishing the settings' own sky colour changes nothing; another colour tints sky and ground.
    Shader::SetGlobalColor(RenderWorld::kAmbientColourGlobal, s.ambientSky);
    const SceneLighting same = world.Lighting();
    for (int c = 0; c < 3; ++c) {
        // Steps from r to g and b through the address of r, which relies on the channels lying
        // next to each other as floats. Alpha is not compared.
        EXPECT_NEAR((&same.ambientSky.r)[c], (&l.ambientSky.r)[c], 1e-5f);
        EXPECT_NEAR((&same.ambientGround.r)[c], (&l.ambientGround.r)[c], 1e-5f);
    }
    const Color red(0.8f, 0.1f, 0.1f);
    Shader::SetGlobalColor(RenderWorld::kAmbientColourGlobal, red);
    Shader::SetGlobalColor(RenderWorld::kLightColourGlobal, Color(0.2f, 0.3f, 0.4f));
    l = world.Lighting();
    // The published colour replaces the settings' sky colour but is still scaled by the ambient
    // intensity.
    EXPECT_EQ(l.ambientSky, red * s.ambientIntensity);
    // The published red to green ratio is 8 to 1; the test asks for more than 5 to 1, which leaves
    // room for the ground's own colour.
    EXPECT_GT(l.ambientGround.r, 5 * l.ambientGround.g) << "the ground takes the published hue";
    EXPECT_LT(l.ambientGround.r, l.ambientSky.r) << "and stays darker than the sky";
    // A published light colour is taken as it stands. Multiplied by the light's intensity of 2 it
    // would read (0.4, 0.6, 0.8).
    EXPECT_EQ(l.lightColour, Color(0.2f, 0.3f, 0.4f));
    EXPECT_LT(Vec3::Distance(l.lightDirection, light->Direction()), 1e-5f)
        << "the direction stays the light's";

    // Only the point light is left now, and it must not step in as the main light.
    sun->SetActive(false);
    l = world.Lighting();
    EXPECT_EQ(l.lightColour, Color(0.2f, 0.3f, 0.4f)) << "published colours stand without a light";
}

TEST(Renderer, RegistersWhileEnabledAndKeepsItsSwitches) {
    Engine engine;
    GameObject* go = GameObject::Create("Crate");
    auto* r = go->AddComponent<MeshRenderer>(PrimitiveType::Box);
    EXPECT_EQ(RenderWorld::Current().Renderers().size(), 1u);
    go->SetActive(false);
    EXPECT_TRUE(RenderWorld::Current().Renderers().empty());
    go->SetActive(true);
    // These modes affect how the crate is drawn, not whether it is listed, so the count below
    // stays at 1.
    r->shadowCastingMode = ShadowCastingMode::Off;
    r->motionVectorGenerationMode = MotionVectorGenerationMode::ForceNoMotion;
    EXPECT_EQ(RenderWorld::Current().Renderers().size(), 1u);
    // The object is still active here, so destroying it must take the renderer off the list at
    // once, without a switch off first.
    DestroyImmediate(go);
    EXPECT_TRUE(RenderWorld::Current().Renderers().empty());
}

TEST(Renderer, ListKeepsTheEnablingOrderThroughManySwitches) {
    // Leaving leaves a hole that is closed up now and then: the list must read the same throughout.
    Engine engine;
    RenderWorld& world = RenderWorld::Current();
    std::vector<GameObject*> objects, order;
    for (int i = 0; i < 40; ++i) {
        GameObject* go = GameObject::Create("R" + std::to_string(i));
        go->AddComponent<MeshRenderer>(PrimitiveType::Box);
        objects.push_back(go);
    }
    order = objects;
    // Rebuilds the wanted list from order on each call. It captures by reference, so it follows
    // every change made to order below.
    auto expected = [&] {
        std::vector<Renderer*> out;
        for (GameObject* go : order) out.push_back(go->GetComponent<Renderer>());
        return out;
    };
    for (size_t round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        // Takes every third object, starting at 0, 1 or 2 by round: round 0 switches 0, 3, ... 39,
        // which is 14 objects. Six rounds go through each object twice.
        for (size_t i = round % 3; i < objects.size(); i += 3) {
            objects[i]->SetActive(false);
            std::erase(order, objects[i]);
            // Compared after each single removal, so that the list is seen both with holes and
            // just after they are closed.
            ASSERT_EQ(world.Renderers(), expected());
        }
        for (size_t i = round % 3; i < objects.size(); i += 3) {
            objects[i]->SetActive(true);
            world.Add(objects[i]->GetComponent<Renderer>());  // already listed: stays once
            // An object switched back on joins at the end and does not regain its old place.
            order.push_back(objects[i]);
        }
        EXPECT_EQ(world.Renderers(), expected());
    }
    // Object 7 was last switched on in round 4 and round 5 added others after it, so this removal
    // comes from the middle of the list.
    DestroyImmediate(objects[7]);
    std::erase(order, objects[7]);
    EXPECT_EQ(world.Renderers(), expected());
}

TEST(Mesh, PrimitivesAreClosedUnitShapesAndRibbonsFollowThePath) {
    // Extents are half sizes: a cylinder of 1 is 2 tall, and the plane is 10×10 and flat.
    const std::pair<PrimitiveType, Vector3> expected[] = {
        {PrimitiveType::Box, {0.5f, 0.5f, 0.5f}},   {PrimitiveType::Sphere, {0.5f, 0.5f, 0.5f}},
        {PrimitiveType::Cylinder, {0.5f, 1, 0.5f}}, {PrimitiveType::Capsule, {0.5f, 1, 0.5f}},
        {PrimitiveType::Cone, {0.5f, 0.5f, 0.5f}},  {PrimitiveType::Plane, {5, 0, 5}},
        {PrimitiveType::Quad, {0.5f, 0.5f, 0}},     {PrimitiveType::Torus, {0.5f, 0.1f, 0.5f}},
    };
    for (const auto& [type, extents] : expected) {
        auto m = Mesh::CreatePrimitive(type);
        ASSERT_FALSE(m->triangles.empty()) << m->name;
        EXPECT_EQ(m->triangles.size() % 3, 0u);
        EXPECT_EQ(m->normals.size(), m->vertices.size());
        // Every index must name an existing vertex; a single bad one ends the test.
        for (uint32_t i : m->triangles) ASSERT_LT(i, m->vertices.size());
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(m->GetBounds().extents[k], extents[k], 1e-3f) << m->name;
    }
    auto ribbon = Mesh::CreateRibbon({{0, 0, 0}, {0, 0, 10}, {5, 0, 20}}, {Vec3::up, Vec3::up, Vec3::up}, 4);
    // Two vertices for each of the 3 path points make 6. The 2 stretches between them take 2
    // triangles each, so 2 × 2 × 3 = 12 indices.
    EXPECT_EQ(ribbon->vertices.size(), 6u);
    EXPECT_EQ(ribbon->triangles.size(), 12u);
    // The first two vertices are the two edges at the first point, one ribbon width apart.
    EXPECT_NEAR(Vec3::Distance(ribbon->vertices[0], ribbon->vertices[1]), 4, 1e-4f);
    // The uv's y is the distance along the path: 10 for the first stretch, then √(5² + 10²) ≈
    // 11.18, so about 21.18 at the last vertex.
    EXPECT_NEAR(ribbon->uv[5].y, 10 + std::sqrt(125.0f), 1e-3f);
    // One point has no stretch to cover, so the result is a mesh without triangles, not a null
    // pointer.
    EXPECT_TRUE(Mesh::CreateRibbon({{0, 0, 0}}, {}, 4)->triangles.empty());
}

}  // namespace
}  // namespace kl
