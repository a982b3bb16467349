#pragma once
// The OpenGL 3.3 renderer: draws the engine's cameras (lambert + hemispheric ambient, blob
// shadows, sky gradient and fog) at the render scale into a multisampled offscreen target, scales
// that up into a window-sized target, draws the canvases on top, and hands the picture to the
// window or to a screenshot. Backend only.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/GlResources.h"
#include "platform/backend/GlyphAtlas.h"

namespace kl {

class Camera;
class Text;
struct UIDrawItem;

namespace gl {

class GlRenderer {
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

private:
    struct UiVertex {
        float x, y, u, v;
        float r, g, b, a;
    };

    void DrawCamera(Camera& camera, int width, int height, bool clear);
    void DrawSky(Camera& camera);
    void DrawScene(Camera& camera, bool transparentPass);
    void DrawShadows(Camera& camera);
    /// Particles, trails and sprites: unlit, blended, after the transparent renderers.
    void DrawEffects(Camera& camera);
    void FlushEffects(GLuint texture, int mode);
    const Texture2D* SpritePicture(const std::string& contentPath);
    void DrawUi(int width, int height);
    void DrawText(const Text& text, const UIDrawItem& item);
    void Flush();
    void PushQuad(const UiVertex* four);
    void SetUiTexture(GLuint texture, bool alphaOnly);
    void ReadGpuTimer();

    struct FxVertex {
        float x, y, z, u, v;
        float r, g, b, a;
    };

    Program lit_, sky_, blob_, blit_, ui_, fx_;
    GLuint emptyVao_ = 0, uiVao_ = 0, uiVbo_ = 0, whiteTexture_ = 0, fxVao_ = 0, fxVbo_ = 0;
    std::vector<FxVertex> fxBatch_;
    std::map<std::string, std::shared_ptr<Texture2D>> sprites_;  // null: could not be read
    GLuint timerQueries_[2] = {0, 0};
    bool timerPending_[2] = {false, false};
    int timerIndex_ = 0;
    std::shared_ptr<Mesh> blobQuad_;
    GpuTarget scene_, picture_;
    int samples_ = 0;
    std::vector<UiVertex> uiBatch_;
    GLuint uiTexture_ = 0;
    bool uiAlphaOnly_ = false;
    int uiWidth_ = 0, uiHeight_ = 0;
    FontLibrary fonts_;
};

}  // namespace gl
}  // namespace kl
