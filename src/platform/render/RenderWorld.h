#pragma once
/// What the renderer draws: the live cameras, lights and renderers, the scene-wide look (ambient,
/// fog, sky, render scale), the global shader values and the last frame's timings. One per engine.

#include <map>
#include <string>
#include <string_view>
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

/// What the lit shader is given each frame: the hemispheric ambient (intensity applied) and the main
/// directional light.
struct SceneLighting {
    Color ambientSky;
    Color ambientGround;
    Vector3 lightDirection;
    Color lightColour;  // black when there is no light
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

    /// Global colours the lit shader reads once set. The ambient takes the sky's place in the
    /// hemisphere (ambientIntensity still applies) and the ground follows it, each channel at the
    /// settings' ground-to-sky share, so the picture stays shaded from below. The light colour
    /// replaces the main light's colour × intensity; its direction stays the light's.
    static constexpr std::string_view kAmbientColourGlobal = "_KAMBIENT";
    static constexpr std::string_view kLightColourGlobal = "_KLightColor0";

    /// This frame's lighting: the settings, the first enabled directional light and the globals.
    SceneLighting Lighting() const;

    // Components register while enabled.
    void Add(Camera* c);
    void Remove(Camera* c);
    void Add(Light* l);
    void Remove(Light* l);
    void Add(Renderer* r);
    void Remove(Renderer* r);

    /// Enabled cameras by depth (lower first), then in the order they were enabled.
    std::vector<Camera*> Cameras() const;
    void Cameras(std::vector<Camera*>& out) const;
    /// What draws a picture of its own: the enabled base cameras, in the order of Cameras().
    std::vector<Camera*> BaseCameras() const;
    void BaseCameras(std::vector<Camera*>& out) const;
    /// The overlay cameras drawn after `base` into its picture, in stack order: enabled ones of
    /// overlay type (a base camera in a stack draws on its own, not twice).
    static std::vector<Camera*> StackOf(const Camera& base);
    static void StackOf(const Camera& base, std::vector<Camera*>& out);
    std::vector<Light*> Lights() const;
    std::vector<Renderer*> Renderers() const;
    /// The same into a list the caller keeps (cleared first), so a frame allocates nothing; so do
    /// the list-taking forms above.
    void Renderers(std::vector<Renderer*>& out) const;
    /// The enabled camera tagged "MainCamera" with the lowest depth, or null (no allocation: game
    /// code asks every frame).
    Camera* MainCamera() const;

    static RenderWorld& Current() { return Engine::Current().GetSystem<RenderWorld>(); }

private:
    template <typename T>
    static std::vector<T*> Live(const std::vector<Ref<T>>& list);
    void CloseRendererHoles();
    std::vector<Ref<Camera>> cameras_;
    std::vector<Ref<Light>> lights_;
    std::vector<Ref<Renderer>> renderers_;  // with holes where renderers left
    size_t rendererHoles_ = 0;
};

}  // namespace kl
