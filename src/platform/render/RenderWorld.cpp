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
    std::vector<Camera*> out = Live(cameras_);
    std::stable_sort(out.begin(), out.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
    return out;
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

std::vector<Light*> RenderWorld::Lights() const {
    return Live(lights_);
}
std::vector<Renderer*> RenderWorld::Renderers() const {
    return Live(renderers_);
}

}  // namespace kl
