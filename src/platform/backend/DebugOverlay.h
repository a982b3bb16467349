#pragma once
// The debug overlay: a small Dear ImGui panel over the picture with the render scale, the GPU and
// CPU frame times, the draw calls and the frame-stage times. ImGui only lays it out; its lists are
// drawn here with our own shader, so the same code runs on desktop GL 3.3 and on OpenGL ES 3.0.
// Backend only, and desktop only (KARTLINE_DESKTOP_EXTRAS).

#include <epoxy/gl.h>

#include <string>
#include <vector>

#include "platform/backend/GlResources.h"

struct ImGuiContext;

namespace kl::gl {

/// What the panel shows of the last frame. Times in milliseconds; a negative one is not known.
struct OverlayReadings {
    float renderScale = 1;
    bool dynamicResolution = false;  // enabled and supported
    bool gpuTimer = false;
    double gpuFrameTime = -1;
    double cpuFrameTime = -1;
    double renderCpuTime = -1;
    int drawCalls = 0;
    // The engine's stage times of the last finished frame; none when nothing times them.
    bool stagesTimed = false;
    double total = 0, fixed = 0, update = 0, tweens = 0, late = 0, loading = 0, render = 0;
};

class DebugOverlay {
public:
    DebugOverlay();
    ~DebugOverlay();
    DebugOverlay(const DebugOverlay&) = delete;
    DebugOverlay& operator=(const DebugOverlay&) = delete;

    /// Needs the GL context current; `fontPath` empty uses ImGui's own font. False with a message.
    bool Init(const std::string& fontPath, std::string& error);
    /// Draws the panel into `framebuffer` (width × height), leaving blending, scissor and bindings
    /// as the renderer expects them: off and unbound.
    void Draw(const OverlayReadings& readings, GLuint framebuffer, int width, int height);

private:
    void Layout(const OverlayReadings& readings, int width, int height);
    void Submit(GLuint framebuffer, int width, int height);

    ImGuiContext* context_ = nullptr;
    Program program_;
    GLuint vao_ = 0, vbo_ = 0, ebo_ = 0, fontTexture_ = 0;
    GLint projection_ = -1, sampler_ = -1;
    std::vector<char> fontBytes_;
    bool measured_ = false;
};

}  // namespace kl::gl
