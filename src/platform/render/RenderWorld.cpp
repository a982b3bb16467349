/*
 * Registers cameras, lights and renderers, and answers what should be drawn and how it is lit. The
 * lists hold references that can turn null, and queries pass over null or disabled entries as they
 * read. Cameras builds the depth-sorted list that BaseCameras then filters. Renderers also store
 * their own index in the list, which Add, Remove and CloseRendererHoles must keep in step.
 * Lighting combines the settings, a directional light and the global colours.
 */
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
    // Entries whose object is already gone are swept out along with the item.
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
// Renderers come and go by the hundred (parked copies of moving parts), so each knows its place:
// leaving leaves a hole, and the list closes up, in enabling order still, once holes are half of
// it or before it would grow.
void RenderWorld::Add(Renderer* r) {
    // The stored slot may be SIZE_MAX or outdated, so it counts only when it is in range and its
    // entry points back at r; a second Add then changes nothing.
    if (r->worldSlot_ < renderers_.size() && renderers_[r->worldSlot_].Get() == r) return;
    if (rendererHoles_ > 0 && renderers_.size() == renderers_.capacity()) CloseRendererHoles();
    // Read after the closing above, which shrinks the list.
    r->worldSlot_ = renderers_.size();
    renderers_.emplace_back(r);
}
void RenderWorld::Remove(Renderer* r) {
    if (r->worldSlot_ < renderers_.size() && renderers_[r->worldSlot_].Get() == r) {
        renderers_[r->worldSlot_] = Ref<Renderer>();
        ++rendererHoles_;
    }
    r->worldSlot_ = SIZE_MAX;
    // With 100 entries, 50 removals leave their holes and the 51st closes them, so the cost of
    // renumbering is spread over many removals.
    if (rendererHoles_ * 2 > renderers_.size()) CloseRendererHoles();
}
void RenderWorld::CloseRendererHoles() {
    std::erase_if(renderers_, [](const Ref<Renderer>& x) { return !x; });
    // Closing moves the entries behind a hole, so their slots are rewritten; the erase has dropped
    // every null, which makes the dereference valid.
    for (size_t i = 0; i < renderers_.size(); ++i) renderers_[i]->worldSlot_ = i;
    rendererHoles_ = 0;
}

std::vector<Camera*> RenderWorld::Cameras() const {
    std::vector<Camera*> out;
    Cameras(out);
    return out;
}
// Equal depths keep registration order: A, B and C with depths 1, 0 and 1 come out as B, A, C.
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

// The strict comparison lets the earliest registered camera win a tie in depth.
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
    // This direction stands when no directional light is enabled; the colour is then black unless
    // the global light colour replaces it.
    out.lightDirection = Vec3::Normalize(Vector3(0.3f, -1, 0.4f));
    out.lightColour = Color::Black();
    // Straight over the registry: the renderer asks every pass, and a list would be built each time.
    for (const Ref<Light>& ref : lights_) {
        const Light* l = ref.Get();
        if (!l || !l->IsActiveAndEnabled() || l->type != LightType::Directional) continue;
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
        // With sky red 0.78, ground red 0.42 and a global red of 0.5, the ground gets 0.5 × 0.538
        // = 0.269. A sky channel near zero counts as share 1, so the ground takes the global value
        // there. The old sky is read here, so it must be replaced only afterwards.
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
// Holes are null references and are skipped here, so callers do not see them.
void RenderWorld::Renderers(std::vector<Renderer*>& out) const {
    out.clear();
    for (const Ref<Renderer>& r : renderers_)
        if (Renderer* p = r.Get(); p && p->IsActiveAndEnabled()) out.push_back(p);
}

}  // namespace kl
