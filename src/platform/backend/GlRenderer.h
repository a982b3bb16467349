#pragma once
// The OpenGL 3.3 renderer: draws the engine's cameras (lambert + hemispheric ambient, blob
// shadows, sky gradient and fog) at the render scale into a multisampled offscreen target, scales
// that up into a window-sized target, draws the canvases on top, and hands the picture to the
// window or to a screenshot. Backend only.

#include <array>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/backend/GlResources.h"
#include "platform/backend/GlTimerQueries.h"
#include "platform/backend/GlyphAtlas.h"
#include "platform/render/KRenderPipeline.h"
#include "platform/render/TrailRenderer.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/TextLayout.h"

namespace kl {

class Camera;
class Material;
class ParticleSystem;
class Renderer;
class RenderWorld;
class SpriteRenderer;
class TrailRenderer;

namespace gl {

/// What the last frame cost, for the debug overlay and the benchmarks.
struct FrameStats {
    int drawCalls = 0;
    double renderCpuTime = 0;  // milliseconds spent in RenderFrame
};

class GlRenderer final : private IRenderContext {
public:
    GlRenderer();
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    /// Needs the GL context current. False with a message when the shaders or targets fail.
    bool Init(std::string& error);
    /// Draws the current engine's frame into the window-sized picture.
    void RenderFrame(int width, int height);
    /// Copies the picture onto the window's back buffer.
    void BlitToWindow(int width, int height);
    /// The last picture, RGBA rows from the top.
    bool ReadPicture(std::vector<uint8_t>& rgba, int& width, int& height);
    FontLibrary& Fonts() { return fonts_; }
    int Samples() const { return samples_; }
    const FrameStats& Stats() const { return stats_; }
    /// Where the picture is drawn, for what the window puts over it.
    GLuint PictureFramebuffer() const { return picture_.fbo; }
    /// Repeats share one instanced draw when on (the default); off draws every renderer on its
    /// own, for comparing pictures.
    void SetBatching(bool on) { batching_ = on; }
    /// Where this frame began on the CPU timer (the window calls it after pacing).
    void MarkFrameStart(uint64_t ticks);

private:
    struct UiVertex {
        float x, y, u, v;
        float r, g, b, a;
    };

    void DrawCamera(Camera& camera, int width, int height, bool clear);
    void DrawSky(Camera& camera);
    struct Instance {
        float model[16];
        float normal[9];
        float colour[4];
        float emission[3];
    };
    struct Item {
        Renderer* renderer;
        const Material* material;
        GpuMesh* gpu;
        GLuint texture;
        float distance;
        size_t order;  // as collected: ties keep it, as a stable sort would (without its heap buffer)
    };
    static Instance MakeInstance(const Matrix4x4& model, const Color& colour, const Color& emission);
    void PrepareInstances();
    void DrawInstances(const GpuMesh& mesh, size_t first, size_t count);
    void DrawScene(Camera& camera, bool transparentPass);
    /// Draws `items_`; `reorder` lets opaque items be grouped by mesh and picture.
    void DrawItems(Camera& camera, bool transparentPass, RenderWorld& world, bool reorder);
    void DrawWithPipeline(KRenderPipeline& pipeline, int width, int height);
    // What the minimal pipeline asks of us.
    void ClearRenderTarget(bool depth, bool colour, const Color& background) override;
    void SetupCameraProperties(Camera& camera) override;
    void DrawRenderers(Camera& camera, std::span<Renderer* const> renderers) override;
    bool HasSkybox() const override { return true; }  // the sky gradient is always there
    void DrawSkybox(Camera& camera) override;
    void Submit() override;
    void DrawShadows(Camera& camera);
    /// Particles, trails and sprites: unlit, blended, after the transparent renderers.
    void DrawEffects(Camera& camera);
    /// Ends the run of effect vertices drawn with this picture and shader mode.
    void FlushEffects(GLuint texture, int mode);
    const Texture2D* SpritePicture(const std::string& contentPath);
    void DrawUi(int width, int height);
    void DrawText(const Text& text, const UIDrawItem& item);
    /// Ends the run of UI vertices drawn with the current texture.
    void EndUiRun();
    void PushQuad(const UiVertex* four);
    void SetUiTexture(GLuint texture, bool alphaOnly);
    void ReadGpuTimer(uint64_t now);

    struct FxVertex {
        float x, y, z, u, v;
        float r, g, b, a;
    };

    Program lit_, sky_, blob_, blit_, ui_, fx_;
    GLuint emptyVao_ = 0, uiVao_ = 0, whiteTexture_ = 0, fxVao_ = 0;
    StreamBuffer uiBuffer_, fxBuffer_, instanceBuffer_;
    struct FxRun {
        GLuint texture;
        int mode;
        size_t first, count;
    };
    std::vector<FxVertex> fxBatch_;
    std::vector<FxRun> fxRuns_;
    size_t fxRunStart_ = 0;
    std::vector<ParticleSystem*> particles_;
    std::vector<TrailRenderer*> trails_;
    std::vector<TrailVertex> trailVertices_;
    std::vector<Camera*> cameras_, stack_;
    std::vector<SpriteRenderer*> spriteRenderers_;
    std::map<std::string, std::shared_ptr<Texture2D>> sprites_;  // null: could not be read
    struct CpuFrame {
        double milliseconds = 0;
        uint64_t submitted = 0;
    };
    std::unique_ptr<GlTimerQueries> timerQueries_;
    std::unique_ptr<GpuTimerRing> timerRing_;
    std::array<CpuFrame, 4> cpuFrames_{};  // by timed frame, until its GPU time comes back
    uint64_t frameStart_ = 0;
    FrameStats stats_;
    bool batching_ = true;
    std::vector<Renderer*> renderers_;
    std::vector<Item> items_;
    std::vector<Instance> instances_;
    size_t instanceBase_ = 0;  // where the pass's instances start in instanceBuffer_
    int pipelineWidth_ = 0, pipelineHeight_ = 0;
    std::shared_ptr<Mesh> blobQuad_;
    GpuTarget scene_, picture_;
    int samples_ = 0;
    // The canvases: every vertex of a frame goes up in one upload, drawn in runs by texture.
    struct UiRun {
        GLuint texture;
        bool alphaOnly;
        size_t first, count;
    };
    std::vector<UiVertex> uiBatch_;
    std::vector<UiRun> uiRuns_;
    std::vector<UIDrawItem> uiItems_;
    std::vector<UIVertex> uiGeometry_;
    TextLayoutCache textLayouts_;
    size_t uiRunStart_ = 0;
    GLuint uiTexture_ = 0;
    bool uiAlphaOnly_ = false;
    int uiWidth_ = 0, uiHeight_ = 0;
    FontLibrary fonts_;
};

}  // namespace gl
}  // namespace kl
