/*
 * Draws a small panel of frame timings over a finished picture with Dear ImGui and its own OpenGL
 * calls. Init builds the shader, font texture and buffers and must succeed before Draw is used.
 * Each Draw lays the panel out as an ImGui frame and then submits the resulting vertex lists to
 * the given framebuffer. The vertex layout set up in Init, the shader's input locations and the
 * index type used for drawing have to agree.
 */
#include "platform/backend/DebugOverlay.h"

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace kl::gl {
namespace {

// Locations 0, 1 and 2 are the attributes Init points at ImDrawVert's pos, uv and col.
const char* kVertex = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColour;
uniform mat4 uProjection;
out vec2 vUv;
out vec4 vColour;
void main() {
    vUv = aUv;
    vColour = aColour;
    gl_Position = uProjection * vec4(aPos, 0.0, 1.0);
})";

const char* kFragment = R"(
in vec2 vUv;
in vec4 vColour;
uniform sampler2D uTex;
out vec4 oColour;
void main() {
    oColour = vColour * texture(uTex, vUv);
})";

constexpr float kFontPixels = 15;

// `bytes` must outlive the atlas, which only borrows them.
bool AddFont(ImFontAtlas& fonts, const std::string& path, std::vector<char>& bytes) {
    if (path.empty()) return false;
    // A file that cannot be opened needs no test of its own: the stream yields no characters and
    // `bytes` stays empty.
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad() || bytes.empty()) return false;
    ImFontConfig config;
    // By default the atlas would free the font data itself, but this memory belongs to the vector.
    config.FontDataOwnedByAtlas = false;
    return fonts.AddFontFromMemoryTTF(bytes.data(), static_cast<int>(bytes.size()), kFontPixels, &config) !=
           nullptr;
}

// A negative time means there is no reading and prints a dash. The fixed label and number widths
// keep the columns aligned in a monospaced font.
void Line(const char* label, double milliseconds) {
    if (milliseconds < 0)
        ImGui::Text("%-13s      -", label);
    else
        ImGui::Text("%-13s %7.2f ms", label, milliseconds);
}

// Stages of a light frame take microseconds.
void StageLine(const char* label, double microseconds) {
    // The micro sign is in the Latin range that ImGui loads by default, so no extra glyph range is
    // needed.
    ImGui::Text("%-13s %7.1f \u00b5s", label, microseconds);
}

}  // namespace

DebugOverlay::DebugOverlay() = default;

// GL objects are deleted only while ContextAlive holds, since GL calls need a context. The ImGui
// context does not depend on GL and is destroyed either way.
DebugOverlay::~DebugOverlay() {
    if (ContextAlive()) {
        glDeleteTextures(1, &fontTexture_);
        glDeleteBuffers(1, &vbo_);
        glDeleteBuffers(1, &ebo_);
        glDeleteVertexArrays(1, &vao_);
    }
    if (context_) ImGui::DestroyContext(context_);
}

// Returns false with `error` filled when the shader or the font atlas cannot be built.
bool DebugOverlay::Init(const std::string& fontPath, std::string& error) {
    if (!program_.Build(kVertex, kFragment, error)) return false;
    projection_ = program_.Uniform("uProjection");
    sampler_ = program_.Uniform("uTex");

    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing of the overlay is saved
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();
    ImGui::GetStyle().WindowRounding = 4;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // A monospaced system font keeps the columns; ImGui's own font when it cannot be read.
    if (AddFont(*io.Fonts, fontPath, fontBytes_)) io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    // `pixels` is still null when the font file could not be read or its atlas came out empty.
    // Clear drops a font that was added but gave no pixels, before the default one is built.
    if (!pixels) {
        io.Fonts->Clear();
        io.Fonts->AddFontDefault();
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    if (!pixels) {
        error = "the debug overlay's font atlas could not be built";
        return false;
    }
    glGenTextures(1, &fontTexture_);
    glBindTexture(GL_TEXTURE_2D, fontTexture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Unpack alignment is global GL state that other uploads may have changed; rows of four-byte
    // pixels always fit an alignment of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    // ImGui hands this id back with each draw command, and Submit casts it back to the GL texture
    // name.
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(fontTexture_)));
    // GL has its own copy by now. `pixels` must not be used after this.
    io.Fonts->ClearTexData();

    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glGenBuffers(1, &ebo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // The vertex array remembers this binding, so Submit need not bind the index buffer again. It
    // also means the vertex array has to be unbound before the index buffer could be.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
    // 20 bytes are two floats of position, two of uv and four colour bytes. Two-byte indices match
    // the GL_UNSIGNED_SHORT in Submit. An ImGui configured otherwise fails to compile here.
    static_assert(sizeof(ImDrawVert) == 20 && sizeof(ImDrawIdx) == 2);
    const auto at = [](size_t offset) { return reinterpret_cast<const void*>(offset); };
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), at(offsetof(ImDrawVert, pos)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), at(offsetof(ImDrawVert, uv)));
    glEnableVertexAttribArray(2);
    // GL_TRUE scales the colour bytes to 0..1, so 255 reaches the shader as 1.0.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert), at(offsetof(ImDrawVert, col)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

// Does nothing before the ImGui context exists or for an empty target, whose size Submit would
// divide by.
void DebugOverlay::Draw(const OverlayReadings& readings, GLuint framebuffer, int width, int height) {
    if (!context_ || width <= 0 || height <= 0) return;
    ImGui::SetCurrentContext(context_);
    // ImGui keeps a new window hidden for the frame in which it measures it; a screenshot has only
    // one frame, so the first is laid out twice.
    if (!measured_) Layout(readings, width, height);
    measured_ = true;
    Layout(readings, width, height);
    Submit(framebuffer, width, height);
}

// Runs one complete ImGui frame. NewFrame and Render must stay paired, and the draw data Submit
// reads lasts until the next NewFrame.
void DebugOverlay::Layout(const OverlayReadings& r, int width, int height) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    io.DeltaTime = 1.0f / 60.0f;  // nothing in the panel moves by itself
    ImGui::NewFrame();
    // Below the HUD's title and progress bar, over the side of the road.
    ImGui::SetNextWindowPos(ImVec2(8, 150));
    ImGui::SetNextWindowBgAlpha(0.72f);
    // The panel takes no mouse or keyboard input and sizes itself to its text.
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
    ImGui::Begin("debug", nullptr, flags);
    ImGui::TextDisabled("debug (F3)");
    ImGui::Text("%-13s %7.2f  %s", "render scale", static_cast<double>(r.renderScale),
                r.dynamicResolution ? "dynamic" : "fixed");
    if (r.gpuTimer)
        Line("GPU frame", r.gpuFrameTime);
    else
        ImGui::Text("%-13s  no timer", "GPU frame");
    Line("CPU frame", r.cpuFrameTime);
    Line("render CPU", r.renderCpuTime);
    ImGui::Text("%-13s %7d", "draw calls", r.drawCalls);
    ImGui::Separator();
    if (r.stagesTimed) {
        StageLine("fixed+physics", r.fixed);
        StageLine("update", r.update);
        StageLine("tweens", r.tweens);
        StageLine("late+anim", r.late);
        StageLine("loading", r.loading);
        StageLine("render+pace", r.render);
        StageLine("frame", r.total);
    } else {
        ImGui::TextDisabled("stages not timed");
    }
    ImGui::End();
    ImGui::Render();
}

// Sets the GL state it needs without saving the old one. Culling and the depth test stay off, the
// viewport stays changed and framebuffer 0 is bound afterwards, so later passes must set their
// own.
void DebugOverlay::Submit(GLuint framebuffer, int width, int height) {
    const ImDrawData* data = ImGui::GetDrawData();
    if (!data || data->CmdListsCount == 0) return;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Alpha has its own factors so that an opaque target stays opaque: a 0.72 background over
    // alpha 1 gives 0.72 + 1 * 0.28 = 1, where the colour factors would give about 0.80.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);
    program_.Use();
    // ImGui's pixels, y down from the top, to clip space.
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // Stored by columns, as GL expects. On an 800 x 600 target, pixel (200, 150) becomes x = 400 /
    // 800 - 1 = -0.5 and y = 1 - 300 / 600 = 0.5.
    const float projection[16] = {2 / w, 0, 0, 0, 0, -2 / h, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1};
    glUniformMatrix4fv(projection_, 1, GL_FALSE, projection);
    glUniform1i(sampler_, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList* list = data->CmdLists[n];
        // Each list replaces the contents of both buffers, because its indices count from its own
        // first vertex.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list->VtxBuffer.Size * sizeof(ImDrawVert)),
                     list->VtxBuffer.Data, GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(list->IdxBuffer.Size * sizeof(ImDrawIdx)), list->IdxBuffer.Data,
                     GL_STREAM_DRAW);
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback || cmd.ElemCount == 0) continue;  // the panel adds no callbacks
            const ImVec4 clip = cmd.ClipRect;
            // An inverted rectangle would give glScissor a negative size, which is a GL error.
            if (clip.z <= clip.x || clip.w <= clip.y) continue;
            // GL counts scissor rows from the bottom. With a height of 600, a clip from y 150 to
            // 250 starts at 600 - 250 = 350 and is 100 high.
            glScissor(static_cast<GLint>(clip.x), static_cast<GLint>(h - clip.w),
                      static_cast<GLsizei>(clip.z - clip.x), static_cast<GLsizei>(clip.w - clip.y));
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<intptr_t>(cmd.GetTexID())));
            // IdxOffset counts indices and GL wants bytes: offset 300 becomes 600. VtxOffset needs
            // no handling, since Init does not announce support for it to ImGui.
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount), GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(cmd.IdxOffset * sizeof(ImDrawIdx)));
        }
    }
    // Scissoring left on would also clip later clears and draws to the panel's last rectangle.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace kl::gl
