/*
 * Chooses which renderers each camera draws and in what order, leaving the drawing to the render
 * context. An enabled RenderPipelineSetting puts its asset into GraphicsSettings, which builds the
 * pipeline from it on demand. Render clears once, then for each camera filters by mesh, pass and
 * visibility, sorts, draws and submits.
 */
#include "platform/render/KRenderPipeline.h"

#include <algorithm>

#include "platform/assets/TypeRegistry.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"

namespace kl {

KL_REGISTER_TYPE(KRenderPipelineAsset, "KRenderPipelineAsset") {
    b.Field("exampleColor", &KRenderPipelineAsset::exampleColor)
        .Field("exampleString", &KRenderPipelineAsset::exampleString);
}

KL_REGISTER_TYPE(RenderPipelineSetting, "RenderPipelineSetting") {
    b.Field("renderPipeline", &RenderPipelineSetting::renderPipeline);
}

std::unique_ptr<KRenderPipeline> KRenderPipelineAsset::CreatePipeline() {
    return std::make_unique<KRenderPipeline>(*this);
}

bool KRenderPipeline::Visible(const Camera& camera, const Matrix4x4& viewProjection,
                              const Renderer& renderer) {
    // The clamp keeps the shift below within 0 to 31: a layer of 40 is tested as bit 31, a
    // negative one as bit 0.
    const int layer = std::clamp(renderer.GetGameObject()->layer, 0, 31);
    if (!((camera.cullingMask >> layer) & 1u)) return false;
    // Outside the view when every corner of the bounds lies beyond one side of the clip volume.
    const Bounds b = renderer.GetBounds();
    int outside[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i choose the sign for x, y and z: i = 5 is the corner at +x, -y, +z.
        const Vector3 corner =
            b.center + Vector3(i & 1 ? b.extents.x : -b.extents.x, i & 2 ? b.extents.y : -b.extents.y,
                               i & 4 ? b.extents.z : -b.extents.z);
        // Compared with w before any divide, so a corner behind the camera needs no special case.
        const glm::vec4 p = viewProjection * glm::vec4(corner, 1.0f);
        outside[0] += p.x < -p.w;
        outside[1] += p.x > p.w;
        outside[2] += p.y < -p.w;
        outside[3] += p.y > p.w;
        outside[4] += p.z < -p.w;
        outside[5] += p.z > p.w;
    }
    // A box with seven corners past the left side is kept, and so is one whose corners lie beyond
    // different sides, so a hidden box may pass the test.
    return std::none_of(std::begin(outside), std::end(outside), [](int n) { return n == 8; });
}

void KRenderPipeline::Render(IRenderContext& context, std::span<Camera* const> cameras,
                             std::span<Renderer* const> renderers) {
    // Done ahead of the loop, so a later camera draws over what earlier ones left.
    context.ClearRenderTarget(true, true, Color::Black());
    for (Camera* camera : cameras) {
        const Matrix4x4 viewProjection = camera->ProjectionMatrix() * camera->ViewMatrix();
        const Vector3 eye = camera->GetTransform()->Position();
        items_.clear();
        for (Renderer* r : renderers) {
            const Mesh* mesh = r->GetMesh();
            const Material* m = r->GetSharedMaterial().get();
            if (!mesh || mesh->triangles.empty() || !m || m->passTag != kPassTag) continue;
            if (!Visible(*camera, viewProjection, *r)) continue;
            items_.push_back({r, Vec3::Distance(eye, r->GetBounds().center)});
        }
        // The default opaque order: nearer first, so the depth test rejects what lies behind.
        std::stable_sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
            // Sorting order outranks distance: order 0 at 50 units is drawn before order 1 at 2
            // units. Full ties keep the order of the input span, as the sort is stable.
            if (a.renderer->sortingOrder != b.renderer->sortingOrder)
                return a.renderer->sortingOrder < b.renderer->sortingOrder;
            return a.distance < b.distance;
        });
        drawn_.clear();
        for (const Item& item : items_) drawn_.push_back(item.renderer);
        context.SetupCameraProperties(*camera);
        context.DrawRenderers(*camera, drawn_);
        if (camera->clearFlags == CameraClearFlags::Skybox && context.HasSkybox())
            context.DrawSkybox(*camera);
        context.Submit();
    }
}

void RenderPipelineSetting::OnEnable() {
    Engine::Current().GetSystem<GraphicsSettings>().SetRenderPipelineAsset(renderPipeline.Get());
}

void RenderPipelineSetting::OnDisable() {
    GraphicsSettings& settings = Engine::Current().GetSystem<GraphicsSettings>();
    // When A and then B were enabled, disabling A must leave B's asset in place.
    if (settings.RenderPipelineAsset() == renderPipeline.Get()) settings.SetRenderPipelineAsset(nullptr);
}

void GraphicsSettings::SetRenderPipelineAsset(KRenderPipelineAsset* asset) {
    if (asset_.Get() == asset) return;
    asset_ = asset;
    // Destroys the old pipeline, so a pointer taken earlier from CurrentPipeline must not be used
    // after the asset changes.
    pipeline_.reset();
}

KRenderPipeline* GraphicsSettings::CurrentPipeline() {
    KRenderPipelineAsset* asset = asset_.Get();
    if (!asset) {
        pipeline_.reset();
        return nullptr;
    }
    if (!pipeline_ || pipeline_->Asset() != asset) pipeline_ = asset->CreatePipeline();
    return pipeline_.get();
}

}  // namespace kl
