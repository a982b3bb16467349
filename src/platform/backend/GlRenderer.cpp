/*
 * Turns the active world's cameras, renderers and canvases into one finished picture per frame.
 * Init must succeed first; RenderFrame then draws into a possibly smaller scene target, resolves
 * it, stretches it into the picture target and adds the canvases, after which BlitToWindow or
 * ReadPicture can use the result. Cameras go either through DrawCamera's fixed order of passes or
 * through a KRenderPipeline that calls back into this class. Both routes meet in DrawItems, which
 * turns the shared items_ list into instances_, uploads them and issues instanced draws. These
 * lists are refilled pass by pass, so their contents hold only until the next pass starts.
 */
#include "platform/backend/GlRenderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/render/Camera.h"
#include "platform/render/FrameTimingManager.h"
#include "platform/render/KRenderPipeline.h"
#include "platform/render/RenderWorld.h"
#include "platform/render/Renderer.h"

namespace kl::gl {
namespace {

// The mat4 takes locations 3 to 6 and the mat3 takes 7 to 9, which is why colour starts at 10.
// DrawInstances feeds the same numbers, so a change here needs one there. The blob shadow program
// shares this vertex stage.
const char* kLitVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
// One instance per renderer: where it is and what colour, so repeats share one draw.
layout(location = 3) in mat4 iModel;
layout(location = 7) in mat3 iNormalMat;
layout(location = 10) in vec4 iColor;
layout(location = 11) in vec3 iEmission;
uniform mat4 uViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
out vec3 vEmission;
void main() {
    vec4 w = iModel * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vNormal = iNormalMat * aNormal;
    vUv = aUv;
    vColor = iColor;
    vEmission = iEmission;
    gl_Position = uViewProj * w;
})";

// Ambient blends from ground to sky colour by how far the normal points up. The rim term adds at
// most 0.12, and only near grazing angles. Fog is linear in distance: with a range of 10 to 50, a
// point 30 away is half fog. The 0.001 floor avoids dividing by zero when start and end are equal.
// Fog changes colour but leaves alpha alone.
const char* kLitFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
in vec3 vEmission;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbSky;
uniform vec3 uAmbGround;
uniform vec3 uCamPos;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
uniform float uFogOn;
uniform sampler2D uTex;
uniform float uHasTex;
out vec4 oColor;
void main() {
    vec3 n = normalize(vNormal);
    vec3 toCam = uCamPos - vWorld;
    // Winding-free two-sided lighting: the normal always faces the viewer.
    if (dot(n, toCam) < 0.0) n = -n;
    vec4 base = vColor;
    if (uHasTex > 0.5) base *= texture(uTex, vUv);
    float ndl = max(dot(n, -uLightDir), 0.0);
    vec3 ambient = mix(uAmbGround, uAmbSky, n.y * 0.5 + 0.5);
    float rim = pow(1.0 - max(dot(n, normalize(toCam)), 0.0), 4.0) * 0.12;
    vec3 c = base.rgb * (ambient + uLightColor * ndl) + vEmission + vec3(rim);
    float f = uFogOn * clamp((length(toCam) - uFogRange.x) / max(uFogRange.y - uFogRange.x, 0.001), 0.0, 1.0);
    oColor = vec4(mix(c, uFogColor, f), base.a);
})";

// The radius is 0 at the quad's centre and 1 at the middle of an edge. Full strength holds out to
// 0.35 and fades to nothing at 1, so the corners, at about 1.41, stay invisible and the quad reads
// as an ellipse.
const char* kBlobFragment = R"(
in vec2 vUv;
uniform float uStrength;
out vec4 oColor;
void main() {
    float r = length(vUv * 2.0 - 1.0);
    oColor = vec4(0.05, 0.07, 0.15, uStrength * (1.0 - smoothstep(0.35, 1.0, r)));
})";

// A triangle covering the screen, from the vertex id alone.
const char* kFullscreenVertex = R"(
out vec2 vUv;
void main() {
    vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    vUv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.999, 1.0);
})";

// Unprojects a far-plane point for the pixel and subtracts the camera position to get a view
// direction. The 0.55 power brings the top colour in quickly: a direction with y of 0.1 is already
// about 28% top colour. Anything below the horizon is clamped to the plain horizon colour.
const char* kSkyFragment = R"(
in vec2 vUv;
uniform mat4 uInvViewProj;
uniform vec3 uCamPos;
uniform vec3 uTop;
uniform vec3 uHorizon;
out vec4 oColor;
void main() {
    vec4 p = uInvViewProj * vec4(vUv * 2.0 - 1.0, 1.0, 1.0);
    vec3 dir = normalize(p.xyz / p.w - uCamPos);
    float t = pow(clamp(dir.y, 0.0, 1.0), 0.55);
    oColor = vec4(mix(uHorizon, uTop, t), 1.0);
})";

// Alpha is forced to 1, so whatever alpha the cameras left in the scene does not reach the
// picture.
const char* kBlitFragment = R"(
in vec2 vUv;
uniform sampler2D uTex;
out vec4 oColor;
void main() { oColor = vec4(texture(uTex, vUv).rgb, 1.0); })";

// Positions are in pixels with the origin at the bottom left: on an 800-wide screen, x = 400 maps
// to 0, the centre.
const char* kUiVertex = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
})";

// With uAlphaOnly set, the red channel acts as coverage and the vertex supplies the colour;
// otherwise the texture's own colour is tinted.
const char* kUiFragment = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
uniform float uAlphaOnly;
out vec4 oColor;
void main() {
    vec4 t = texture(uTex, vUv);
    oColor = uAlphaOnly > 0.5 ? vec4(vColor.rgb, vColor.a * t.r) : vColor * t;
})";

// Positions arrive in world space with no model matrix, so vertices from different objects can sit
// in one batch.
const char* kFxVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPos, 1.0);
})";

// Mode 0: a soft round particle; 1: plain colour (trails); 2: a picture (sprites).
const char* kFxFragment = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
uniform int uMode;
out vec4 oColor;
void main() {
    if (uMode == 0) {
        float r = length(vUv * 2.0 - 1.0);
        oColor = vec4(vColor.rgb, vColor.a * (1.0 - smoothstep(0.55, 1.0, r)));
    } else if (uMode == 1) {
        oColor = vColor;
    } else {
        oColor = vColor * texture(uTex, vUv);
    }
    if (oColor.a < 0.004) discard;
})";

// Sends three components and drops alpha, so the uniform must be a vec3. glUniform writes to the
// program in use, so call Use() on the right one first.
void SetColour(GLint location, const Color& c) {
    glUniform3f(location, c.r, c.g, c.b);
}

// Column-vector order: the view matrix applies first, then the projection.
Matrix4x4 ViewProjection(const Camera& camera) {
    return camera.ProjectionMatrix() * camera.ViewMatrix();
}

// Tests the layer mask only, not the view volume. The clamp keeps the shift within 32 bits, so a
// layer of 40 is tested as 31. Layer 3 is seen when the mask has the bit worth 8.
bool Visible(const Camera& camera, const Renderer& r) {
    const int layer = std::clamp(r.GetGameObject()->layer, 0, 31);
    return (camera.cullingMask >> layer) & 1u;
}

}  // namespace

GlRenderer::GlRenderer() = default;

// GL names can only be deleted while their context exists. Names still 0, as after a failed Init,
// are ignored by the delete calls.
GlRenderer::~GlRenderer() {
    if (!ContextAlive()) return;
    glDeleteVertexArrays(1, &emptyVao_);
    glDeleteVertexArrays(1, &uiVao_);
    glDeleteTextures(1, &whiteTexture_);
    glDeleteVertexArrays(1, &fxVao_);
}

bool GlRenderer::Init(std::string& error) {
    // The chain stops at the first program that fails, so error describes that one and none of the
    // objects below get created.
    if (!lit_.Build(kLitVertex, kLitFragment, error) || !blob_.Build(kLitVertex, kBlobFragment, error) ||
        !sky_.Build(kFullscreenVertex, kSkyFragment, error) ||
        !blit_.Build(kFullscreenVertex, kBlitFragment, error) || !ui_.Build(kUiVertex, kUiFragment, error) ||
        !fx_.Build(kFxVertex, kFxFragment, error))
        return false;
    // The vertex array must be bound before the buffer and the attributes: each attribute pointer
    // records whichever buffer is bound when it is set.
    glGenVertexArrays(1, &fxVao_);
    fxBuffer_.Create();
    glBindVertexArray(fxVao_);
    glBindBuffer(GL_ARRAY_BUFFER, fxBuffer_.Id());
    // Ties the struct to the attribute list below (3 + 2 + 4 = 9 floats). Padding or a new field
    // would otherwise shift what the shader reads without any error.
    static_assert(sizeof(FxVertex) == 9 * sizeof(float));
    SetFloatAttributes({3, 2, 4});  // position, uv, colour
    glGenVertexArrays(1, &emptyVao_);
    glGenVertexArrays(1, &uiVao_);
    uiBuffer_.Create();
    glBindVertexArray(uiVao_);
    glBindBuffer(GL_ARRAY_BUFFER, uiBuffer_.Id());
    static_assert(sizeof(UiVertex) == 8 * sizeof(float));
    SetFloatAttributes({2, 2, 4});  // position, uv, colour
    glBindVertexArray(0);
    // A single white texel, bound by DrawItems when an item has no picture, so the sampler always
    // has a real texture behind it.
    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &whiteTexture_);
    glBindTexture(GL_TEXTURE_2D, whiteTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // Four samples at most, fewer if the driver offers fewer: a limit of 8 gives 4, a limit of 2
    // gives 2.
    samples_ = std::min(4, static_cast<int>(maxSamples));
    instanceBuffer_.Create();
    // The ring is built on the query object, so the queries have to be created first.
    timerQueries_ = std::make_unique<GlTimerQueries>();
    timerRing_ = std::make_unique<GpuTimerRing>(*timerQueries_);
    // Reserved once, so a frame of the usual size allocates nothing.
    renderers_.reserve(1024);
    items_.reserve(1024);
    instances_.reserve(1024);
    fxBatch_.reserve(4096);
    fxRuns_.reserve(64);
    cameras_.reserve(16);
    stack_.reserve(16);
    trailVertices_.reserve(256);
    uiBatch_.reserve(16384);
    uiRuns_.reserve(64);
    uiItems_.reserve(256);
    uiGeometry_.reserve(512);
    blobQuad_ = Mesh::CreatePrimitive(PrimitiveType::Plane);
    return true;
}

// Opens this frame's timing and collects an older frame's result, so every path after it in
// RenderFrame must reach EndFrame.
void GlRenderer::ReadGpuTimer(uint64_t now) {
    // Only results already back are read (no stall); their frame's CPU time was kept meanwhile.
    if (auto result = timerRing_->BeginFrame(); result && result->milliseconds > 0) {
        // RenderFrame stored this under the same frame number modulo 4. Frame 9 sits in slot 1
        // until frame 13 overwrites it, so a result has to come back before then to be paired with
        // its own CPU time.
        const CpuFrame& cpu = cpuFrames_[result->frame % cpuFrames_.size()];
        RenderWorld::Current().lastFrame.gpuFrameTime = result->milliseconds;
        RenderWorld::Current().lastFrame.gpuTimerAvailable = true;
        // The completion time given is the moment the result was noticed, so the GPU may have
        // finished somewhat earlier.
        Engine::Current().GetSystem<FrameTimingManager>().Record({.gpuFrameTime = result->milliseconds,
                                                                  .cpuFrameTime = cpu.milliseconds,
                                                                  .cpuTimePresentCalled = cpu.submitted,
                                                                  .cpuTimeFrameComplete = now});
    }
}

// The value serves one frame: RenderFrame measures from it and then sets it back to zero.
void GlRenderer::MarkFrameStart(uint64_t ticks) {
    frameStart_ = ticks;
}

void GlRenderer::RenderFrame(int width, int height) {
    // Leaves before the GPU timer begins, so a zero-sized window has no timing to close.
    if (width <= 0 || height <= 0) return;
    RenderWorld& world = RenderWorld::Current();
    const uint64_t cpuStart = SDL_GetPerformanceCounter();
    // Zero means nobody marked the start, so the frame is counted from here instead.
    if (!frameStart_) frameStart_ = cpuStart;
    // Said every frame: the engine may be newer than the window.
    Engine::Current().GetSystem<FrameTimingManager>().SetTimerFrequencies(
        SDL_GetPerformanceFrequency(), timerQueries_->Supported() ? 1'000'000'000u : 0u);
    ReadGpuTimer(cpuStart);
    stats_.drawCalls = 0;
    // Collected once and reused for every camera of the frame.
    world.Renderers(renderers_);

    // A scale of 0.5 on a 1920x1080 window gives a 960x540 scene. The floor of 1 matters for tiny
    // windows: 3 pixels at 0.1 would round to 0, which is not a usable target size.
    const float scale = Mathf::Clamp(world.settings.renderScale, 0.1f, 1.0f);
    const int sw = std::max(1, Mathf::RoundToInt(static_cast<float>(width) * scale));
    const int sh = std::max(1, Mathf::RoundToInt(static_cast<float>(height) * scale));
    if (!scene_.Ensure(sw, sh, samples_) || !picture_.Ensure(width, height, 0)) {
        // ReadGpuTimer has already begun the timing, so it must be ended even though nothing is
        // drawn.
        timerRing_->EndFrame();
        return;
    }

    // Content may put the minimal pipeline in charge of the cameras instead.
    KRenderPipeline* pipeline = Engine::Current().GetSystem<GraphicsSettings>().CurrentPipeline();
    if (pipeline) DrawWithPipeline(*pipeline, sw, sh);
    // A pipeline does its own clearing through ClearRenderTarget, so the fallback clear further
    // down must not wipe its work.
    bool screenDrawn = pipeline != nullptr;
    world.BaseCameras(cameras_);
    if (!pipeline)
        for (Camera* camera : cameras_) {
            int w = sw, h = sh;
            // A camera aimed at a texture draws at that texture's size and ignores the render
            // scale. If no GPU target is available, the camera is skipped along with its overlays.
            if (camera->targetTexture) {
                GpuTarget* target = TargetOf(*camera->targetTexture);
                if (!target) continue;
                glBindFramebuffer(GL_FRAMEBUFFER, target->fbo);
                w = target->width;
                h = target->height;
            } else {
                glBindFramebuffer(GL_FRAMEBUFFER, scene_.DrawFbo());
                // Only the first screen camera triggers this clear; later ones must keep what is
                // already drawn. It runs before the camera's own clear, so a depth-only camera
                // still starts from a known colour.
                if (!screenDrawn) {
                    // Whatever no camera covers stays a calm dark blue rather than old pixels.
                    glClearColor(0.1f, 0.12f, 0.18f, 1);
                    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                }
                screenDrawn = true;
            }
            DrawCamera(*camera, w, h, true);
            // Overlays draw into the same picture over it, clearing only depth.
            RenderWorld::StackOf(*camera, stack_);
            for (Camera* overlay : stack_) DrawCamera(*overlay, w, h, false);
        }
    // Reached when there is no pipeline and no camera drew to the screen, for example when they
    // all target textures. Without it the blit would show the previous frame.
    if (!screenDrawn) {
        glBindFramebuffer(GL_FRAMEBUFFER, scene_.DrawFbo());
        glClearColor(0.1f, 0.12f, 0.18f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // The blit samples scene_.texture, so the multisampled image has to be resolved into it first.
    scene_.Resolve();

    // Scale the scene up into the picture, then the canvases at full resolution on top.
    glBindFramebuffer(GL_FRAMEBUFFER, picture_.fbo);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    blit_.Use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, scene_.texture);
    glUniform1i(blit_.Uniform("uTex"), 0);
    glBindVertexArray(emptyVao_);
    // No vertex data is needed: ids 0, 1 and 2 become the corners (-1,-1), (3,-1) and (-1,3), a
    // triangle that covers the screen. The core profile still demands a bound vertex array, hence
    // the empty one.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    DrawUi(width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    timerRing_->EndFrame();
    // The frame loop's CPU time: from the frame's start (after the last present's pacing) to here.
    const uint64_t submitted = SDL_GetPerformanceCounter();
    // Ticks become milliseconds through the counter's frequency: 160,000 ticks at 10 MHz are 16
    // ms.
    const auto ms = [](uint64_t ticks) {
        return static_cast<double>(ticks) * 1000.0 / static_cast<double>(SDL_GetPerformanceFrequency());
    };
    // Covers this function alone, while cpuFrameTime below also includes the work done since
    // MarkFrameStart.
    stats_.renderCpuTime = ms(submitted - cpuStart);
    world.lastFrame.cpuFrameTime = ms(submitted - frameStart_);
    ++world.lastFrame.frameIndex;
    // Filed under the timer's frame number so that ReadGpuTimer can match it when the GPU result
    // arrives.
    cpuFrames_[timerRing_->CurrentFrame() % cpuFrames_.size()] = {world.lastFrame.cpuFrameTime, submitted};
    frameStart_ = 0;
}

// Expects the framebuffer to be bound already. Passing false for clear marks an overlay, which
// keeps the colours beneath it whatever its own clear flags say.
void GlRenderer::DrawCamera(Camera& camera, int width, int height, bool clear) {
    glViewport(0, 0, width, height);
    glEnable(GL_DEPTH_TEST);
    // glClear obeys the depth mask, so writes must be on before any of the clears below.
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    if (!clear || camera.clearFlags == CameraClearFlags::Depth) {
        glClear(GL_DEPTH_BUFFER_BIT);
    } else if (camera.clearFlags == CameraClearFlags::SolidColor) {
        const Color c = camera.backgroundColor;
        glClearColor(c.r, c.g, c.b, c.a);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else if (camera.clearFlags == CameraClearFlags::Skybox) {
        // Colour needs no clear because the sky covers every pixel of the viewport. A flag value
        // matching none of these branches clears nothing.
        glClear(GL_DEPTH_BUFFER_BIT);
        DrawSky(camera);
    }
    // The order matters. Opaque objects fill the depth buffer first, shadows then blend onto them,
    // and transparent objects and effects blend over both, tested against that depth.
    DrawScene(camera, false);
    DrawShadows(camera);
    DrawScene(camera, true);
    DrawEffects(camera);
}

void GlRenderer::DrawSky(Camera& camera) {
    const RenderSettings& s = RenderWorld::Current().settings;
    // The sky lies at a fixed depth just short of the far plane. Were it written, geometry even
    // farther out would fail the depth test and vanish behind it.
    glDepthMask(GL_FALSE);
    sky_.Use();
    const Matrix4x4 inv = glm::inverse(ViewProjection(camera));
    glUniformMatrix4fv(sky_.Uniform("uInvViewProj"), 1, GL_FALSE, glm::value_ptr(inv));
    const Vector3 pos = camera.GetTransform()->Position();
    glUniform3f(sky_.Uniform("uCamPos"), pos.x, pos.y, pos.z);
    SetColour(sky_.Uniform("uTop"), s.skyTop);
    SetColour(sky_.Uniform("uHorizon"), s.skyHorizon);
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDepthMask(GL_TRUE);
}

// Call it after instances_ is complete and before the pass's first DrawInstances. The base is
// counted in instances, not bytes, and a later call replaces it.
void GlRenderer::PrepareInstances() {
    // Every instance of this pass in one buffer, written once; each draw points at its run.
    instanceBase_ = instanceBuffer_.Upload(instances_.data(), instances_.size(), sizeof(Instance));
}

// OpenGL 3.3 has no base-instance draw, so the instance attributes are aimed again at each run's
// first element. With a base of 100 and first at 5, reading starts at 105 * 128 = byte 13440. The
// mesh's vertex array stays bound afterwards.
void GlRenderer::DrawInstances(const GpuMesh& mesh, size_t first, size_t count) {
    glBindVertexArray(mesh.vao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_.Id());
    static_assert(sizeof(Instance) == 32 * sizeof(float));
    const auto stride = static_cast<GLsizei>(sizeof(Instance));
    const size_t base = (instanceBase_ + first) * sizeof(Instance);
    // Locations 3..11: the model matrix's columns, the normal matrix's, the colour, the emission.
    const int sizes[] = {4, 4, 4, 4, 3, 3, 3, 4, 3};
    // Counted in floats: the model starts at 0, the normal matrix at 16, the colour at 25 and the
    // emission at 29, ending at 32 as the assert demands.
    size_t offset = 0;
    for (GLuint i = 0; i < 9; ++i) {
        glEnableVertexAttribArray(3 + i);
        glVertexAttribPointer(3 + i, sizes[i], GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(base + offset * sizeof(float)));
        // A divisor of 1 advances the attribute once per instance instead of once per vertex.
        glVertexAttribDivisor(3 + i, 1);
        offset += static_cast<size_t>(sizes[i]);
    }
    glDrawElementsInstanced(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr,
                            static_cast<GLsizei>(count));
    ++stats_.drawCalls;
}

GlRenderer::Instance GlRenderer::MakeInstance(const Matrix4x4& model, const Color& c, const Color& e) {
    Instance out;
    std::copy_n(glm::value_ptr(model), 16, out.model);
    // The inverse transpose keeps normals perpendicular to surfaces under uneven scaling: a scale
    // of (2, 1, 1) multiplies a normal's x by 0.5. The shader normalizes the length afterwards.
    const glm::mat3 n = glm::inverseTranspose(glm::mat3(model));
    std::copy_n(glm::value_ptr(n), 9, out.normal);
    out.colour[0] = c.r, out.colour[1] = c.g, out.colour[2] = c.b, out.colour[3] = c.a;
    out.emission[0] = e.r, out.emission[1] = e.g, out.emission[2] = e.b;
    return out;
}

// Stores the size for the callbacks, which receive none. The camera list is filled here because
// RenderFrame fills its own only after this returns.
void GlRenderer::DrawWithPipeline(KRenderPipeline& pipeline, int width, int height) {
    pipelineWidth_ = width;
    pipelineHeight_ = height;
    RenderWorld::Current().BaseCameras(cameras_);
    pipeline.Render(*this, cameras_, renderers_);
}

// Works on the scene target at its full size. With both flags false it still binds the target and
// sets the viewport but clears nothing.
void GlRenderer::ClearRenderTarget(bool depth, bool colour, const Color& background) {
    glBindFramebuffer(GL_FRAMEBUFFER, scene_.DrawFbo());
    glViewport(0, 0, pipelineWidth_, pipelineHeight_);
    // A depth clear does nothing while depth writes are off, and an earlier pass may have left
    // them off.
    glDepthMask(GL_TRUE);
    glClearColor(background.r, background.g, background.b, background.a);
    glClear((depth ? GL_DEPTH_BUFFER_BIT : 0u) | (colour ? GL_COLOR_BUFFER_BIT : 0u));
}

// Selects the framebuffer and viewport that DrawRenderers and DrawSkybox rely on, as neither sets
// its own. A camera texture without a GPU target falls back to the scene, unlike in RenderFrame's
// loop, where that camera is skipped.
void GlRenderer::SetupCameraProperties(Camera& camera) {
    int w = pipelineWidth_, h = pipelineHeight_;
    GpuTarget* target = camera.targetTexture ? TargetOf(*camera.targetTexture) : nullptr;
    glBindFramebuffer(GL_FRAMEBUFFER, target ? target->fbo : scene_.DrawFbo());
    if (target) w = target->width, h = target->height;
    glViewport(0, 0, w, h);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
}

// Takes the span as given: it does no culling and no sorting. Distance is left at 0 because
// nothing here orders by it.
void GlRenderer::DrawRenderers(Camera& camera, std::span<Renderer* const> renderers) {
    items_.clear();
    for (Renderer* r : renderers) {
        const Material* m = r->GetSharedMaterial().get();
        const GLuint texture = m && m->mainTexture ? TextureOf(*m->mainTexture) : 0;
        items_.push_back({r, m, Upload(*r->GetMesh()), texture, 0, items_.size()});
    }
    // The pipeline's order stands; neighbours that share a mesh still share a draw.
    DrawItems(camera, false, RenderWorld::Current(), false);
}

// The depth test set up by SetupCameraProperties lets the sky fill only what nearer objects have
// left open.
void GlRenderer::DrawSkybox(Camera& camera) {
    DrawSky(camera);
}

void GlRenderer::Submit() {
    // Each call above went to the driver as it was made: nothing is held back to flush.
}

// Runs twice per camera, and each renderer lands in exactly one of the two passes. Uploads and
// texture lookups happen only for those that survive the tests.
void GlRenderer::DrawScene(Camera& camera, bool transparentPass) {
    RenderWorld& world = RenderWorld::Current();
    const Vector3 camPos = camera.GetTransform()->Position();
    const Matrix4x4 viewProj = ViewProjection(camera);
    items_.clear();
    for (Renderer* r : renderers_) {
        const Mesh* mesh = r->GetMesh();
        const Material* m = r->GetSharedMaterial().get();
        if (!mesh || mesh->triangles.empty() || r->shadowCastingMode == ShadowCastingMode::ShadowsOnly)
            continue;
        // Only the material colour's alpha decides; a texture with holes does not make an object
        // transparent. A renderer without a material counts as opaque.
        const bool transparent = m && m->GetColor().a < 0.999f;
        if (transparent != transparentPass || !KRenderPipeline::Visible(camera, viewProj, *r)) continue;
        const GLuint texture = m && m->mainTexture ? TextureOf(*m->mainTexture) : 0;
        const float distance = Vec3::Distance(camPos, r->GetBounds().center);
        // NaN would break the sort's ordering (std::sort then reads past the ends).
        items_.push_back({r, m, Upload(*mesh), texture, std::isnan(distance) ? 0 : distance, items_.size()});
    }
    DrawItems(camera, transparentPass, world, true);
}

// Expects items_ to be filled and the framebuffer, viewport and depth test to be set.
void GlRenderer::DrawItems(Camera& camera, bool transparentPass, RenderWorld& world, bool reorder) {
    if (items_.empty()) return;
    if (transparentPass) {
        // Sorting order wins over distance, then far comes before near so that blending layers
        // correctly: at equal sorting order, an item 12 away is drawn before one 5 away. The
        // collection index settles ties, which keeps equal items from swapping places between
        // frames.
        std::sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
            if (a.renderer->sortingOrder != b.renderer->sortingOrder)
                return a.renderer->sortingOrder < b.renderer->sortingOrder;
            if (a.distance != b.distance) return a.distance > b.distance;
            return a.order < b.order;
        });
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Transparent surfaces test depth but do not write it, so one cannot hide another drawn
        // after it.
        glDepthMask(GL_FALSE);
    } else if (batching_ && reorder) {
        // Opaque order is free: group what shares a mesh and a picture.
        std::sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
            if (a.gpu != b.gpu) return a.gpu < b.gpu;
            return a.texture != b.texture ? a.texture < b.texture : a.order < b.order;
        });
    }
    // Must follow the sort: instance i belongs to item i, and the runs below index both lists with
    // the same numbers.
    instances_.clear();
    for (const Item& item : items_)
        instances_.push_back(MakeInstance(item.renderer->GetTransform()->LocalToWorldMatrix(),
                                          item.material ? item.material->GetColor() : Color::White(),
                                          item.material ? item.material->GetEmission() : Color::Black()));
    PrepareInstances();

    const RenderSettings& s = world.settings;
    const SceneLighting lighting = world.Lighting();
    const Vector3 camPos = camera.GetTransform()->Position();
    lit_.Use();
    const Matrix4x4 viewProj = ViewProjection(camera);
    glUniformMatrix4fv(lit_.Uniform("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
    const Vector3 lightDir = lighting.lightDirection;
    glUniform3f(lit_.Uniform("uLightDir"), lightDir.x, lightDir.y, lightDir.z);
    SetColour(lit_.Uniform("uLightColor"), lighting.lightColour);
    SetColour(lit_.Uniform("uAmbSky"), lighting.ambientSky);
    SetColour(lit_.Uniform("uAmbGround"), lighting.ambientGround);
    glUniform3f(lit_.Uniform("uCamPos"), camPos.x, camPos.y, camPos.z);
    SetColour(lit_.Uniform("uFogColor"), s.fogColor);
    glUniform2f(lit_.Uniform("uFogRange"), s.fogStart, s.fogEnd);
    glUniform1f(lit_.Uniform("uFogOn"), s.fog ? 1.0f : 0.0f);
    glUniform1i(lit_.Uniform("uTex"), 0);
    const GLint hasTex = lit_.Uniform("uHasTex");
    glActiveTexture(GL_TEXTURE0);
    // A run is a stretch of neighbours with the same mesh and texture, so the sorted order is
    // never broken. Unsorted meshes A, A, B, A give three draws, the first with two instances.
    for (size_t first = 0; first < items_.size();) {
        size_t end = first + 1;
        while (batching_ && end < items_.size() && items_[end].gpu == items_[first].gpu &&
               items_[end].texture == items_[first].texture)
            ++end;
        const GLuint texture = items_[first].texture;
        glUniform1f(hasTex, texture ? 1.0f : 0.0f);
        glBindTexture(GL_TEXTURE_2D, texture ? texture : whiteTexture_);
        DrawInstances(*items_[first].gpu, first, end - first);
        first = end;
    }
    // Puts depth writes and blending back to the state the next pass starts from, and unbinds the
    // mesh's vertex array so that later calls cannot alter it.
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

// Draws a soft dark blob under each caster rather than projecting its shape. It runs after the
// opaque pass, whose depth decides where the blobs show.
void GlRenderer::DrawShadows(Camera& camera) {
    RenderWorld& world = RenderWorld::Current();
    const float strength = Mathf::Clamp01(world.settings.shadowStrength);
    if (strength <= 0) return;
    const Vector3 lightDir = world.Lighting().lightDirection;
    instances_.clear();
    for (Renderer* r : renderers_) {
        // The view volume is not tested, so a caster just off screen still gets its blob.
        // Renderers set to ShadowsOnly, which DrawScene leaves out, are kept here.
        if (r->shadowCastingMode == ShadowCastingMode::Off || !Visible(camera, *r) || !r->GetMesh()) continue;
        const Bounds b = r->GetBounds();
        // Flat or huge things (ground, road) are what shadows fall on, not what casts them.
        if (b.extents.y < 0.02f || std::max(b.extents.x, b.extents.z) > 8.0f) continue;
        // Pushed a little away from the light so it reads as cast, not painted on.
        const Vector3 away = Vector3(lightDir.x, 0, lightDir.z) * (b.extents.y * 0.6f);
        // The height is the caster's own lowest point plus 0.01; no ground is searched for. With a
        // half-height of 1 and a light direction of (0.5, -0.8, 0.3), the blob shifts by 0.3 in x
        // and 0.18 in z.
        const Vector3 at(b.center.x + away.x, b.Min().y + 0.01f, b.center.z + away.z);
        // The plane primitive is 10 units wide: 0.1 makes it one unit before sizing.
        const Vector3 size(0.1f * (b.extents.x * 3.0f + 0.3f), 1, 0.1f * (b.extents.z * 3.0f + 0.3f));
        // A caster one unit wide has a half-width of 0.5, giving a scale of 0.18 and a blob 1.8
        // units across, wide enough for the faded rim to reach past the object.
        instances_.push_back(MakeInstance(TRS(at, Quat::identity, size), Color::White(), Color::Black()));
    }
    if (instances_.empty()) return;
    PrepareInstances();
    GpuMesh* quad = Upload(*blobQuad_);
    blob_.Use();
    const Matrix4x4 viewProj = ViewProjection(camera);
    glUniformMatrix4fv(blob_.Uniform("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniform1f(blob_.Uniform("uStrength"), strength);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Blobs leave depth untouched, so overlapping ones both blend and the transparent pass is not
    // blocked by them.
    glDepthMask(GL_FALSE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pulls the blobs slightly towards the viewer in depth, so they win against ground lying
    // almost in the same plane instead of flickering.
    glPolygonOffset(-2, -2);
    if (batching_) {
        DrawInstances(*quad, 0, instances_.size());
    } else {
        // One draw per blob, for comparison with the batched picture; the instances and their
        // order are the same.
        for (size_t i = 0; i < instances_.size(); ++i) DrawInstances(*quad, i, 1);
    }
    glBindVertexArray(0);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

// Does nothing until a first frame has created the picture. The picture keeps the size it was
// drawn at, so a window resized since then gets it stretched with linear filtering.
void GlRenderer::BlitToWindow(int width, int height) {
    if (!picture_.fbo) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, picture_.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, picture_.width, picture_.height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                      GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Returns false with the outputs untouched when no picture exists yet. Otherwise width and height
// report the picture's size, which need not be the window's.
bool GlRenderer::ReadPicture(std::vector<uint8_t>& rgba, int& width, int& height) {
    if (!picture_.fbo) return false;
    width = picture_.width;
    height = picture_.height;
    std::vector<uint8_t> raw(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, picture_.fbo);
    // Asks for tightly packed rows, matching how raw is sized and how the row offsets below are
    // computed.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    rgba.resize(raw.size());
    const size_t row = static_cast<size_t>(width) * 4;
    // GL returns the bottom row first, so rows are copied in reverse: with a height of 3, row 0
    // goes to row 2 and row 1 stays in place.
    for (int y = 0; y < height; ++y)
        std::copy_n(raw.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y) * row), row,
                    rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(height - 1 - y) * row));
    return glGetError() == GL_NO_ERROR;
}

}  // namespace kl::gl
