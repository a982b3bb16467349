#pragma once
/// What the renderer draws: the live cameras, lights and renderers, the scene-wide look (ambient,
/// fog, sky, render scale), the global shader values and the last frame's timings. One per engine.

#include <map>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Object.h"
#include "platform/math/Math.h"

namespace kl {

class Camera;
class Light;
class Renderer;

struct RenderSettings {
    // Hemispheric ambient: normals facing up get the sky colour, facing down the ground colour.
    Color ambientSky{0.78f, 0.84f, 0.95f};
    Color ambientGround{0.42f, 0.40f, 0.38f};
    float ambientIntensity = 0.55f;
    bool fog = true;
    Color fogColor{0.80f, 0.90f, 1.0f};
    float fogStart = 40;
    float fogEnd = 140;
    // Sky gradient of cameras that clear to the sky.
    Color skyTop{0.36f, 0.66f, 0.98f};
    Color skyHorizon{0.80f, 0.90f, 1.0f};
    /// Soft shadow under every shadow-casting renderer, 0 (none) to 1 (black).
    float shadowStrength = 0.5f;
    /// Share of the window's resolution the 3D scene is drawn at (0.8 after boot).
    float renderScale = 0.8f;
};

/// Timings of the last rendered frame, for dynamic resolution. Zero while unknown.
struct FrameTiming {
    double gpuFrameTime = 0;  // milliseconds
    double cpuFrameTime = 0;  // milliseconds
    bool gpuTimerAvailable = false;
    uint64_t frameIndex = 0;
};

class RenderWorld final : public EngineSystem {
public:
    explicit RenderWorld(Engine&) {}

    RenderSettings settings;
    FrameTiming lastFrame;
    std::map<std::string, Color, std::less<>> globalColours;
    std::map<std::string, float, std::less<>> globalFloats;

    // Components register while enabled.
    void Add(Camera* c);
    void Remove(Camera* c);
    void Add(Light* l);
    void Remove(Light* l);
    void Add(Renderer* r);
    void Remove(Renderer* r);

    /// Enabled cameras by depth (lower first), then in the order they were enabled.
    std::vector<Camera*> Cameras() const;
    std::vector<Light*> Lights() const;
    std::vector<Renderer*> Renderers() const;
    /// The enabled camera tagged "MainCamera" with the lowest depth, or null (no allocation: game
    /// code asks every frame).
    Camera* MainCamera() const;

    static RenderWorld& Current() { return Engine::Current().GetSystem<RenderWorld>(); }

private:
    template <typename T>
    static std::vector<T*> Live(const std::vector<Ref<T>>& list);
    std::vector<Ref<Camera>> cameras_;
    std::vector<Ref<Light>> lights_;
    std::vector<Ref<Renderer>> renderers_;
};

}  // namespace kl
