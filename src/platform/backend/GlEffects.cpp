// The effects part of the GL renderer: particle systems, trails and sprites.

#include <algorithm>
#include <filesystem>
#include <glm/gtc/type_ptr.hpp>

#include "platform/backend/GlRenderer.h"
#include "platform/core/Engine.h"
#include "platform/core/Implementers.h"
#include "platform/core/Log.h"
#include "platform/render/Camera.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/render/TrailRenderer.h"

namespace kl::gl {
namespace {

// The layer is the number of the bit tested in the camera's mask: layer 3 passes when bit 3 is
// set. The clamp keeps the shift within 32 bits, so a layer of 40 is tested as 31.
bool InMask(const Camera& camera, const Component& c) {
    return (camera.cullingMask >> std::clamp(c.GetGameObject()->layer, 0, 31)) & 1u;
}

}  // namespace

// Loads a picture at its first use and keeps it under the path as given. A failed load is kept as
// null, so later calls return null without touching the disk.
const Texture2D* GlRenderer::SpritePicture(const std::string& contentPath) {
    auto it = sprites_.find(contentPath);
    if (it != sprites_.end()) return it->second.get();
    std::error_code ec;
    // The path is tried as it stands first, then under content/. The error code overload reports a
    // bad path as "not a file" instead of throwing.
    const std::string path =
        std::filesystem::is_regular_file(contentPath, ec) ? contentPath : "content/" + contentPath;
    std::string error;
    auto picture = Texture2D::LoadPng(path, error);
    if (!picture) Log::Error("sprite: {}", error);  // once: the failure is remembered
    return (sprites_[contentPath] = std::move(picture)).get();
}

// Closes the run of vertices pushed since the last flush: with a start at 12 and 30 in the batch
// it records first 12, count 18. An empty run records nothing, so callers may flush without
// checking.
void GlRenderer::FlushEffects(GLuint texture, int mode) {
    if (fxBatch_.size() > fxRunStart_)
        fxRuns_.push_back({texture, mode, fxRunStart_, fxBatch_.size() - fxRunStart_});
    fxRunStart_ = fxBatch_.size();
}

// Builds the geometry of sprites, particles and trails on the CPU first, then draws it run by run.
// With blending on and depth writes off, that order decides which effect covers which.
void GlRenderer::DrawEffects(Camera& camera) {
    // From the registry into kept lists: no scene search and no allocation per camera.
    Implementers::Collect(particles_);
    Implementers::Collect(trails_);
    Implementers::Collect(spriteRenderers_);
    if (particles_.empty() && trails_.empty() && spriteRenderers_.empty()) return;

    // Every vertex of this camera's effects goes up in one upload, drawn in runs.
    fxBatch_.clear();
    fxRuns_.clear();
    fxRunStart_ = 0;
    const Transform* view = camera.GetTransform();
    const Vector3 right = view->Right(), up = view->Up(), eye = view->Position();
    auto push = [this](Vector3 p, Vector2 uv, const Color& c) {
        fxBatch_.push_back({p.x, p.y, p.z, uv.x, uv.y, c.r, c.g, c.b, c.a});
    };
    auto quad = [&](const Vector3 corner[4], const Vector2 uv[4], const Color& c) {
        // Two triangles sharing the diagonal from corner 0 to corner 2, written out as six
        // vertices because the draw uses no index buffer.
        for (int i : {0, 1, 2, 0, 2, 3}) push(corner[i], uv[i], c);
    };
    // Bottom left, top left, top right, bottom right; the corner arrays below must keep the same
    // order.
    const Vector2 unitUv[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};

    // Sprites: a quad in the object's XY plane, 100 picture pixels to a unit.
    // Stable, and without the heap buffer std::stable_sort takes: insertion, as the list comes
    // mostly in order already.
    for (size_t i = 1; i < spriteRenderers_.size(); ++i) {
        const auto at = spriteRenderers_.begin() + static_cast<std::ptrdiff_t>(i);
        // upper_bound finds the place after equal orders, which is what keeps the sort stable.
        // With orders 1, 3, 3, 2 the last one goes to index 1 and the rotate shifts both 3s up by
        // one.
        const auto to = std::upper_bound(spriteRenderers_.begin(), at, *at,
                                         [](const SpriteRenderer* a, const SpriteRenderer* b) {
                                             return a->sortingOrder < b->sortingOrder;
                                         });
        std::rotate(to, at, at + 1);
    }
    // Neighbours with the same picture share one draw.
    GLuint spriteTexture = 0;
    for (const SpriteRenderer* s : spriteRenderers_) {
        if (!s->IsActiveAndEnabled() || s->sprite.empty() || !InMask(camera, *s)) continue;
        const Texture2D* picture = SpritePicture(s->sprite);
        if (!picture) continue;
        // Half the size at 100 pixels to a unit, hence 0.005: a picture 200 pixels wide gets a
        // half width of 1 and spans 2 units.
        const float hw = static_cast<float>(picture->Width()) * 0.005f,
                    hh = static_cast<float>(picture->Height()) * 0.005f;
        const Transform* t = s->GetTransform();
        const Vector3 corner[4] = {t->TransformPoint({-hw, -hh, 0}), t->TransformPoint({-hw, hh, 0}),
                                   t->TransformPoint({hw, hh, 0}), t->TransformPoint({hw, -hh, 0})};
        Vector2 uv[4];
        for (int i = 0; i < 4; ++i)
            uv[i] = {s->flipX ? 1 - unitUv[i].x : unitUv[i].x, s->flipY ? 1 - unitUv[i].y : unitUv[i].y};
        const GLuint texture = TextureOf(*picture);
        // Must come before the new quad is pushed, as the vertices so far belong to the previous
        // texture. Pictures A, A, B give a run of 12 vertices and one of 6. With batching off each
        // sprite gets its own run.
        if (texture != spriteTexture || !batching_) FlushEffects(spriteTexture, 2);
        spriteTexture = texture;
        quad(corner, uv, s->color);
    }
    FlushEffects(spriteTexture, 2);

    // Particles: camera-facing soft discs.
    for (const ParticleSystem* ps : particles_) {
        if (!ps->IsActiveAndEnabled() || !InMask(camera, *ps)) continue;
        const bool local = ps->main.simulationSpace == ParticleSimulationSpace::Local;
        const Transform* t = ps->GetTransform();
        for (const Particle& p : ps->Particles()) {
            // Local particles follow their object through its transform. That moves the centre
            // alone; size and rotation are used as they are.
            const Vector3 at = local ? t->TransformPoint(p.position) : p.position;
            const float h = p.size * 0.5f;
            const float a = p.rotation * Mathf::Deg2Rad, c = std::cos(a), sn = std::sin(a);
            // The camera's axes turned by the particle's angle and scaled to half its size: at 90
            // degrees r points along up and u along minus right.
            const Vector3 r = (right * c + up * sn) * h, u = (up * c - right * sn) * h;
            const Vector3 corner[4] = {at - r - u, at - r + u, at + r + u, at + r - u};
            quad(corner, unitUv, p.color);
        }
    }
    // All systems share this one run. Texture 0 stands for the white texture, chosen in the draw
    // loop.
    FlushEffects(0, 0);

    // Trails: a ribbon through the points, turned to face the camera.
    for (const TrailRenderer* tr : trails_) {
        if (!tr->IsActiveAndEnabled() || !InMask(camera, *tr)) continue;
        tr->Vertices(trailVertices_);
        const std::vector<TrailVertex>& v = trailVertices_;
        // Written as i + 1 < size because size - 1 would wrap around on an empty trail. Fewer than
        // two points draw nothing.
        for (size_t i = 0; i + 1 < v.size(); ++i) {
            auto side = [&](size_t k) {
                // The direction runs from the point before to the point after, clamped at both
                // ends. Neighbouring segments therefore get the same side at their shared point,
                // and the ribbon has no gaps at bends.
                const Vector3 along =
                    v[std::min(k + 1, v.size() - 1)].position - v[k > 0 ? k - 1 : 0].position;
                // Square to both the trail and the line to the eye, which turns the flat of the
                // ribbon to the camera; its length is half the width at that point.
                return Vec3::Normalize(Vec3::Cross(along, eye - v[k].position)) * (v[k].width * 0.5f);
            };
            const Vector3 s0 = side(i), s1 = side(i + 1);
            const Vector3 p0 = v[i].position, p1 = v[i + 1].position;
            push(p0 - s0, {0, 0}, v[i].color);
            push(p0 + s0, {1, 0}, v[i].color);
            push(p1 + s1, {1, 1}, v[i + 1].color);
            push(p0 - s0, {0, 0}, v[i].color);
            push(p1 + s1, {1, 1}, v[i + 1].color);
            push(p1 - s1, {0, 1}, v[i + 1].color);
        }
    }
    FlushEffects(0, 1);
    // Everything was filtered out, so the GL state stays untouched.
    if (fxRuns_.empty()) return;

    fx_.Use();
    const Matrix4x4 viewProj = camera.ProjectionMatrix() * camera.ViewMatrix();
    glUniformMatrix4fv(fx_.Uniform("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniform1i(fx_.Uniform("uTex"), 0);
    const GLint mode = fx_.Uniform("uMode");
    glBindVertexArray(fxVao_);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Effects still don't write depth, so a transparent one can't hide another drawn after it.
    glDepthMask(GL_FALSE);
    glActiveTexture(GL_TEXTURE0);
    const size_t base = fxBuffer_.Upload(fxBatch_.data(), fxBatch_.size(), sizeof(FxVertex));
    for (const FxRun& run : fxRuns_) {
        glUniform1i(mode, run.mode);
        glBindTexture(GL_TEXTURE_2D, run.texture ? run.texture : whiteTexture_);
        // Upload's result is added as a count of vertices, since the runs count from the start of
        // this batch and not of the buffer.
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(base + run.first), static_cast<GLsizei>(run.count));
        ++stats_.drawCalls;
    }
    glBindVertexArray(0);
    // Put back because a depth clear obeys this mask too: left off, the next clear would keep the
    // old depth.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

}  // namespace kl::gl
