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
#include "platform/render/RenderWorld.h"
#include "platform/render/Renderer.h"

namespace kl::gl {
namespace {

const char* kLitVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMat;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
void main() {
    vec4 w = uModel * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vNormal = uNormalMat * aNormal;
    vUv = aUv;
    gl_Position = uViewProj * w;
})";

const char* kLitFragment = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
uniform vec4 uColor;
uniform vec3 uEmission;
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
    vec4 base = uColor;
    if (uHasTex > 0.5) base *= texture(uTex, vUv);
    float ndl = max(dot(n, -uLightDir), 0.0);
    vec3 ambient = mix(uAmbGround, uAmbSky, n.y * 0.5 + 0.5);
    float rim = pow(1.0 - max(dot(n, normalize(toCam)), 0.0), 4.0) * 0.12;
    vec3 c = base.rgb * (ambient + uLightColor * ndl) + uEmission + vec3(rim);
    float f = uFogOn * clamp((length(toCam) - uFogRange.x) / max(uFogRange.y - uFogRange.x, 0.001), 0.0, 1.0);
    oColor = vec4(mix(c, uFogColor, f), base.a);
})";

const char* kBlobFragment = R"(#version 330 core
in vec2 vUv;
uniform float uStrength;
out vec4 oColor;
void main() {
    float r = length(vUv * 2.0 - 1.0);
    oColor = vec4(0.05, 0.07, 0.15, uStrength * (1.0 - smoothstep(0.35, 1.0, r)));
})";

// A triangle covering the screen, from the vertex id alone.
const char* kFullscreenVertex = R"(#version 330 core
out vec2 vUv;
void main() {
    vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    vUv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.999, 1.0);
})";

const char* kSkyFragment = R"(#version 330 core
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

const char* kBlitFragment = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uTex;
out vec4 oColor;
void main() { oColor = vec4(texture(uTex, vUv).rgb, 1.0); })";

const char* kUiVertex = R"(#version 330 core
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

const char* kUiFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
uniform float uAlphaOnly;
out vec4 oColor;
void main() {
    vec4 t = texture(uTex, vUv);
    oColor = uAlphaOnly > 0.5 ? vec4(vColor.rgb, vColor.a * t.r) : vColor * t;
})";

const char* kFxVertex = R"(#version 330 core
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
const char* kFxFragment = R"(#version 330 core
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

void SetColour(GLint location, const Color& c) {
    glUniform3f(location, c.r, c.g, c.b);
}

Matrix4x4 ViewProjection(const Camera& camera) {
    return camera.ProjectionMatrix() * camera.ViewMatrix();
}

bool Visible(const Camera& camera, const Renderer& r) {
    const int layer = std::clamp(r.GetGameObject()->layer, 0, 31);
    return (camera.cullingMask >> layer) & 1u;
}

}  // namespace

GlRenderer::GlRenderer() = default;

GlRenderer::~GlRenderer() {
    if (!ContextAlive()) return;
    glDeleteVertexArrays(1, &emptyVao_);
    glDeleteVertexArrays(1, &uiVao_);
    glDeleteBuffers(1, &uiVbo_);
    glDeleteTextures(1, &whiteTexture_);
    glDeleteQueries(2, timerQueries_);
    glDeleteVertexArrays(1, &fxVao_);
    glDeleteBuffers(1, &fxVbo_);
}

bool GlRenderer::Init(std::string& error) {
    if (!lit_.Build(kLitVertex, kLitFragment, error) || !blob_.Build(kLitVertex, kBlobFragment, error) ||
        !sky_.Build(kFullscreenVertex, kSkyFragment, error) ||
        !blit_.Build(kFullscreenVertex, kBlitFragment, error) || !ui_.Build(kUiVertex, kUiFragment, error) ||
        !fx_.Build(kFxVertex, kFxFragment, error))
        return false;
    glGenVertexArrays(1, &fxVao_);
    glGenBuffers(1, &fxVbo_);
    glBindVertexArray(fxVao_);
    glBindBuffer(GL_ARRAY_BUFFER, fxVbo_);
    static_assert(sizeof(FxVertex) == 9 * sizeof(float));
    SetFloatAttributes({3, 2, 4});  // position, uv, colour
    glGenVertexArrays(1, &emptyVao_);
    glGenVertexArrays(1, &uiVao_);
    glGenBuffers(1, &uiVbo_);
    glBindVertexArray(uiVao_);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    static_assert(sizeof(UiVertex) == 8 * sizeof(float));
    SetFloatAttributes({2, 2, 4});  // position, uv, colour
    glBindVertexArray(0);
    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &whiteTexture_);
    glBindTexture(GL_TEXTURE_2D, whiteTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    samples_ = std::min(4, static_cast<int>(maxSamples));
    glGenQueries(2, timerQueries_);
    blobQuad_ = Mesh::CreatePrimitive(PrimitiveType::Plane);
    return true;
}

void GlRenderer::ReadGpuTimer() {
    // Read the query of two frames ago when ready, so the GPU is never waited for.
    RenderWorld& world = RenderWorld::Current();
    const int i = timerIndex_;
    if (timerPending_[i]) {
        GLint ready = 0;
        glGetQueryObjectiv(timerQueries_[i], GL_QUERY_RESULT_AVAILABLE, &ready);
        if (ready) {
            GLuint64 ns = 0;
            glGetQueryObjectui64v(timerQueries_[i], GL_QUERY_RESULT, &ns);
            world.lastFrame.gpuFrameTime = static_cast<double>(ns) / 1e6;
            world.lastFrame.gpuTimerAvailable = true;
        }
        timerPending_[i] = false;
    }
}

void GlRenderer::RenderFrame(int width, int height) {
    if (width <= 0 || height <= 0) return;
    RenderWorld& world = RenderWorld::Current();
    const uint64_t cpuStart = SDL_GetPerformanceCounter();
    ReadGpuTimer();
    glBeginQuery(GL_TIME_ELAPSED, timerQueries_[timerIndex_]);

    const float scale = Mathf::Clamp(world.settings.renderScale, 0.1f, 1.0f);
    const int sw = std::max(1, Mathf::RoundToInt(static_cast<float>(width) * scale));
    const int sh = std::max(1, Mathf::RoundToInt(static_cast<float>(height) * scale));
    if (!scene_.Ensure(sw, sh, samples_) || !picture_.Ensure(width, height, 0)) {
        glEndQuery(GL_TIME_ELAPSED);
        return;
    }

    bool screenDrawn = false;
    for (Camera* camera : world.Cameras()) {
        if (camera->renderType != CameraRenderType::Base) continue;
        int w = sw, h = sh;
        if (camera->targetTexture) {
            GpuTarget* target = TargetOf(*camera->targetTexture);
            if (!target) continue;
            glBindFramebuffer(GL_FRAMEBUFFER, target->fbo);
            w = target->width;
            h = target->height;
        } else {
            glBindFramebuffer(GL_FRAMEBUFFER, scene_.DrawFbo());
            if (!screenDrawn) {
                // Whatever no camera covers stays a calm dark blue rather than old pixels.
                glClearColor(0.1f, 0.12f, 0.18f, 1);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            }
            screenDrawn = true;
        }
        DrawCamera(*camera, w, h, true);
        for (const Ref<Camera>& overlay : camera->cameraStack)
            if (Camera* o = overlay.Get(); o && o->IsActiveAndEnabled()) DrawCamera(*o, w, h, false);
    }
    if (!screenDrawn) {
        glBindFramebuffer(GL_FRAMEBUFFER, scene_.DrawFbo());
        glClearColor(0.1f, 0.12f, 0.18f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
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
    glDrawArrays(GL_TRIANGLES, 0, 3);
    DrawUi(width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    glEndQuery(GL_TIME_ELAPSED);
    timerPending_[timerIndex_] = true;
    timerIndex_ ^= 1;
    world.lastFrame.cpuFrameTime = static_cast<double>(SDL_GetPerformanceCounter() - cpuStart) * 1000.0 /
                                   static_cast<double>(SDL_GetPerformanceFrequency());
    ++world.lastFrame.frameIndex;
}

void GlRenderer::DrawCamera(Camera& camera, int width, int height, bool clear) {
    glViewport(0, 0, width, height);
    glEnable(GL_DEPTH_TEST);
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
        glClear(GL_DEPTH_BUFFER_BIT);
        DrawSky(camera);
    }
    DrawScene(camera, false);
    DrawShadows(camera);
    DrawScene(camera, true);
    DrawEffects(camera);
}

void GlRenderer::DrawSky(Camera& camera) {
    const RenderSettings& s = RenderWorld::Current().settings;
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

void GlRenderer::DrawScene(Camera& camera, bool transparentPass) {
    RenderWorld& world = RenderWorld::Current();
    const RenderSettings& s = world.settings;
    struct Item {
        Renderer* renderer;
        const Material* material;
        float distance;
    };
    const Vector3 camPos = camera.GetTransform()->Position();
    std::vector<Item> items;
    for (Renderer* r : world.Renderers()) {
        const Mesh* mesh = r->GetMesh();
        const Material* m = r->GetSharedMaterial().get();
        if (!mesh || mesh->triangles.empty() || !Visible(camera, *r)) continue;
        if (r->shadowCastingMode == ShadowCastingMode::ShadowsOnly) continue;
        const bool transparent = m && m->GetColor().a < 0.999f;
        if (transparent != transparentPass) continue;
        items.push_back({r, m, Vec3::Distance(camPos, r->GetBounds().center)});
    }
    if (items.empty()) return;
    if (transparentPass) {
        std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
            if (a.renderer->sortingOrder != b.renderer->sortingOrder)
                return a.renderer->sortingOrder < b.renderer->sortingOrder;
            return a.distance > b.distance;
        });
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
    }

    const SceneLighting lighting = world.Lighting();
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
    const GLint model = lit_.Uniform("uModel"), normalMat = lit_.Uniform("uNormalMat");
    const GLint colour = lit_.Uniform("uColor"), emission = lit_.Uniform("uEmission"),
                hasTex = lit_.Uniform("uHasTex");
    for (const Item& item : items) {
        GpuMesh* gpu = Upload(*item.renderer->GetMesh());
        const Matrix4x4& m = item.renderer->GetTransform()->LocalToWorldMatrix();
        const glm::mat3 n = glm::inverseTranspose(glm::mat3(m));
        glUniformMatrix4fv(model, 1, GL_FALSE, glm::value_ptr(m));
        glUniformMatrix3fv(normalMat, 1, GL_FALSE, glm::value_ptr(n));
        const Color c = item.material ? item.material->GetColor() : Color::White();
        const Color e = item.material ? item.material->GetEmission() : Color::Black();
        glUniform4f(colour, c.r, c.g, c.b, c.a);
        glUniform3f(emission, e.r, e.g, e.b);
        GLuint texture =
            item.material && item.material->mainTexture ? TextureOf(*item.material->mainTexture) : 0;
        glUniform1f(hasTex, texture ? 1.0f : 0.0f);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture ? texture : whiteTexture_);
        glBindVertexArray(gpu->vao);
        glDrawElements(GL_TRIANGLES, gpu->indexCount, GL_UNSIGNED_INT, nullptr);
    }
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

void GlRenderer::DrawShadows(Camera& camera) {
    RenderWorld& world = RenderWorld::Current();
    const float strength = Mathf::Clamp01(world.settings.shadowStrength);
    if (strength <= 0) return;
    GpuMesh* quad = Upload(*blobQuad_);
    blob_.Use();
    const Matrix4x4 viewProj = ViewProjection(camera);
    glUniformMatrix4fv(blob_.Uniform("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniform1f(blob_.Uniform("uStrength"), strength);
    const GLint model = blob_.Uniform("uModel");
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-2, -2);
    const Vector3 lightDir = world.Lighting().lightDirection;
    glBindVertexArray(quad->vao);
    for (Renderer* r : world.Renderers()) {
        if (r->shadowCastingMode == ShadowCastingMode::Off || !Visible(camera, *r) || !r->GetMesh()) continue;
        const Bounds b = r->GetBounds();
        // Flat or huge things (ground, road) are what shadows fall on, not what casts them.
        if (b.extents.y < 0.02f || std::max(b.extents.x, b.extents.z) > 8.0f) continue;
        // Pushed a little away from the light so it reads as cast, not painted on.
        const Vector3 away = Vector3(lightDir.x, 0, lightDir.z) * (b.extents.y * 0.6f);
        const Vector3 at(b.center.x + away.x, b.Min().y + 0.01f, b.center.z + away.z);
        // The plane primitive is 10 units wide: 0.1 makes it one unit before sizing.
        const Vector3 size(0.1f * (b.extents.x * 3.0f + 0.3f), 1, 0.1f * (b.extents.z * 3.0f + 0.3f));
        const Matrix4x4 m = TRS(at, Quat::identity, size);
        glUniformMatrix4fv(model, 1, GL_FALSE, glm::value_ptr(m));
        glDrawElements(GL_TRIANGLES, quad->indexCount, GL_UNSIGNED_INT, nullptr);
    }
    glBindVertexArray(0);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

void GlRenderer::BlitToWindow(int width, int height) {
    if (!picture_.fbo) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, picture_.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, picture_.width, picture_.height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                      GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

bool GlRenderer::ReadPicture(std::vector<uint8_t>& rgba, int& width, int& height) {
    if (!picture_.fbo) return false;
    width = picture_.width;
    height = picture_.height;
    std::vector<uint8_t> raw(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, picture_.fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    rgba.resize(raw.size());
    const size_t row = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::copy_n(raw.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y) * row), row,
                    rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(height - 1 - y) * row));
    return glGetError() == GL_NO_ERROR;
}

}  // namespace kl::gl
