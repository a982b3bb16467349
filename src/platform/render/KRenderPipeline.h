#pragma once
/// The game's minimal render pipeline, chosen in content in place of the standard one: clear, then
/// per camera cull, draw the renderers of the "KMode" pass sorted for the camera, the sky when the
/// camera clears to it, and submit. It decides what is drawn; the graphics backend draws it through
/// `IRenderContext`.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/Fields.h"
#include "platform/core/Component.h"
#include "platform/core/Engine.h"
#include "platform/core/Object.h"
#include "platform/math/Math.h"

namespace kl {

class Camera;
class Renderer;
class KRenderPipeline;

/// The pipeline's settings asset. The two sample values are authored and kept; nothing reads them.
class KRenderPipelineAsset final : public Asset {
public:
    Color exampleColor = Color::White();
    std::string exampleString;

    std::unique_ptr<KRenderPipeline> CreatePipeline();
};

/// What the pipeline asks of the graphics backend (a test's fake records it).
class IRenderContext {
public:
    virtual ~IRenderContext() = default;
    virtual void ClearRenderTarget(bool depth, bool colour, const Color& background) = 0;
    virtual void SetupCameraProperties(Camera& camera) = 0;
    /// Draws these renderers in this order with the camera set up last.
    virtual void DrawRenderers(Camera& camera, std::span<Renderer* const> renderers) = 0;
    virtual bool HasSkybox() const = 0;
    virtual void DrawSkybox(Camera& camera) = 0;
    virtual void Submit() = 0;
};

class KRenderPipeline {
public:
    static constexpr std::string_view kPassTag = "KMode";

    explicit KRenderPipeline(KRenderPipelineAsset& asset) : asset_(&asset) {}
    KRenderPipelineAsset* Asset() const { return asset_.Get(); }

    /// One render call over the cameras in drawing order; `renderers` are the live ones.
    void Render(IRenderContext& context, std::span<Camera* const> cameras,
                std::span<Renderer* const> renderers);

    /// In the camera's culling mask and touching its view.
    static bool Visible(const Camera& camera, const Matrix4x4& viewProjection, const Renderer& renderer);

private:
    struct Item {
        Renderer* renderer;
        float distance;
    };
    Ref<KRenderPipelineAsset> asset_;
    std::vector<Item> items_;  // kept between calls: no allocation once grown
    std::vector<Renderer*> drawn_;
};

/// Puts a pipeline asset in charge of rendering while enabled (content's choice of pipeline).
class RenderPipelineSetting final : public Behaviour {
public:
    Ref<KRenderPipelineAsset> renderPipeline;

    void OnEnable() override;
    void OnDisable() override;
};

/// The engine's pipeline in use; none means the standard one.
class GraphicsSettings final : public EngineSystem {
public:
    explicit GraphicsSettings(Engine&) {}
    /// The pipeline of the asset in use, made on first ask and remade when the asset changed; null
    /// for the standard pipeline.
    KRenderPipeline* CurrentPipeline();
    void SetRenderPipelineAsset(KRenderPipelineAsset* asset);
    KRenderPipelineAsset* RenderPipelineAsset() const { return asset_.Get(); }

private:
    Ref<KRenderPipelineAsset> asset_;
    std::unique_ptr<KRenderPipeline> pipeline_;
};

}  // namespace kl
