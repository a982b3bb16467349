#include "platform/render/RenderWorld.h"

#include <algorithm>

#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/Renderer.h"

namespace kl {
namespace {

template <typename T>
void AddOnce(std::vector<Ref<T>>& list, T* item) {
    for (const Ref<T>& r : list)
        if (r.Get() == item) return;
    list.emplace_back(item);
}

template <typename T>
void RemoveItem(std::vector<Ref<T>>& list, T* item) {
    std::erase_if(list, [item](const Ref<T>& r) { return r.Get() == item || !r; });
}

}  // namespace

template <typename T>
std::vector<T*> RenderWorld::Live(const std::vector<Ref<T>>& list) {
    std::vector<T*> out;
    out.reserve(list.size());
    for (const Ref<T>& r : list)
        if (T* p = r.Get(); p && p->IsActiveAndEnabled()) out.push_back(p);
    return out;
}

void RenderWorld::Add(Camera* c) {
    AddOnce(cameras_, c);
}
void RenderWorld::Remove(Camera* c) {
    RemoveItem(cameras_, c);
}
void RenderWorld::Add(Light* l) {
    AddOnce(lights_, l);
}
void RenderWorld::Remove(Light* l) {
    RemoveItem(lights_, l);
}
void RenderWorld::Add(Renderer* r) {
    AddOnce(renderers_, r);
}
void RenderWorld::Remove(Renderer* r) {
    RemoveItem(renderers_, r);
}

std::vector<Camera*> RenderWorld::Cameras() const {
    std::vector<Camera*> out;
    Cameras(out);
    return out;
}
void RenderWorld::Cameras(std::vector<Camera*>& out) const {
    out.clear();
    for (const Ref<Camera>& r : cameras_)
        if (Camera* c = r.Get(); c && c->IsActiveAndEnabled()) out.push_back(c);
    // Insertion sort: stable, and unlike std::stable_sort it needs no buffer (a handful of cameras).
    for (size_t i = 1; i < out.size(); ++i)
        for (size_t j = i; j > 0 && out[j]->depth < out[j - 1]->depth; --j) std::swap(out[j], out[j - 1]);
}

std::vector<Camera*> RenderWorld::BaseCameras() const {
    std::vector<Camera*> out;
    BaseCameras(out);
    return out;
}
void RenderWorld::BaseCameras(std::vector<Camera*>& out) const {
    Cameras(out);
    std::erase_if(out, [](const Camera* c) { return c->renderType != CameraRenderType::Base; });
}

std::vector<Camera*> RenderWorld::StackOf(const Camera& base) {
    std::vector<Camera*> out;
    StackOf(base, out);
    return out;
}
void RenderWorld::StackOf(const Camera& base, std::vector<Camera*>& out) {
    out.clear();
    for (const Ref<Camera>& r : base.cameraStack) {
        Camera* c = r.Get();
        if (c && c != &base && c->renderType == CameraRenderType::Overlay && c->IsActiveAndEnabled())
            out.push_back(c);
    }
}

Camera* RenderWorld::MainCamera() const {
    Camera* best = nullptr;
    for (const Ref<Camera>& r : cameras_) {
        Camera* c = r.Get();
        if (c && c->IsActiveAndEnabled() && c->CompareTag("MainCamera") && (!best || c->depth < best->depth))
            best = c;
    }
    return best;
}

SceneLighting RenderWorld::Lighting() const {
    const RenderSettings& s = settings;
    SceneLighting out;
    out.lightDirection = Vec3::Normalize(Vector3(0.3f, -1, 0.4f));
    out.lightColour = Color::Black();
    for (const Light* l : Lights()) {
        if (l->type != LightType::Directional) continue;
        out.lightDirection = l->Direction();
        out.lightColour = l->color * l->intensity;
        break;
    }
    if (auto it = globalColours.find(kLightColourGlobal); it != globalColours.end())
        out.lightColour = it->second;

    Color sky = s.ambientSky, ground = s.ambientGround;
    if (auto it = globalColours.find(kAmbientColourGlobal); it != globalColours.end()) {
        // Each channel of the ground keeps its share of the sky's.
        auto share = [](float g, float s) { return s > 1e-4f ? g / s : 1.0f; };
        const Color k = it->second;
        ground =
            Color(k.r * share(ground.r, sky.r), k.g * share(ground.g, sky.g), k.b * share(ground.b, sky.b));
        sky = k;
    }
    out.ambientSky = sky * s.ambientIntensity;
    out.ambientGround = ground * s.ambientIntensity;
    return out;
}

std::vector<Light*> RenderWorld::Lights() const {
    return Live(lights_);
}
std::vector<Renderer*> RenderWorld::Renderers() const {
    return Live(renderers_);
}
void RenderWorld::Renderers(std::vector<Renderer*>& out) const {
    out.clear();
    for (const Ref<Renderer>& r : renderers_)
        if (Renderer* p = r.Get(); p && p->IsActiveAndEnabled()) out.push_back(p);
}

}  // namespace kl
