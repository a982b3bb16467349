#pragma once
/// Renderers: what draws a mesh with materials. The switches for costly features (shadows,
/// probes, motion vectors, occlusion) are kept as set; the renderer uses what it implements
/// (shadow casting) and ignores the rest.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Component.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"

namespace kl {

enum class ShadowCastingMode { Off, On, TwoSided, ShadowsOnly };
enum class LightProbeUsage { Off, BlendProbes, UseProxyVolume };
enum class ReflectionProbeUsage { Off, BlendProbes, BlendProbesAndSkybox, Simple };
enum class MotionVectorGenerationMode { Camera, Object, ForceNoMotion };

class Renderer : public Behaviour {
public:
    ShadowCastingMode shadowCastingMode = ShadowCastingMode::On;
    bool receiveShadows = true;
    LightProbeUsage lightProbeUsage = LightProbeUsage::BlendProbes;
    ReflectionProbeUsage reflectionProbeUsage = ReflectionProbeUsage::BlendProbes;
    MotionVectorGenerationMode motionVectorGenerationMode = MotionVectorGenerationMode::Object;
    bool allowOcclusionWhenDynamic = true;
    /// Drawn after everything else of the same camera when higher (transparent effects).
    int sortingOrder = 0;

    /// The first shared material (may be shared with other renderers).
    std::shared_ptr<Material> GetSharedMaterial() const;
    void SetSharedMaterial(std::shared_ptr<Material> material);
    const std::vector<std::shared_ptr<Material>>& GetSharedMaterials() const { return materials_; }
    void SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials);
    /// This renderer's own copy of the first material, made on first use; later edits touch only
    /// this renderer. Also makes one when no material was set.
    Material& GetMaterial();
    /// Sets the first colour in this renderer's own material: what GetMaterial().SetColor does,
    /// without making a default material to copy first when it has none yet.
    void SetOwnColor(const Color& colour);
    /// Own copies of every material, made on first use.
    std::vector<std::shared_ptr<Material>>& GetMaterials();

    /// World-space box of what is drawn (zero size when nothing is).
    virtual Bounds GetBounds() const = 0;
    virtual const Mesh* GetMesh() const = 0;

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class RenderWorld;
    std::vector<std::shared_ptr<Material>> materials_;
    std::vector<bool> instanced_;
    size_t worldSlot_ = SIZE_MAX;  // its place in the render world's list while enabled
};

class MeshRenderer : public Renderer {
public:
    std::shared_ptr<Mesh> mesh;

    MeshRenderer() = default;
    explicit MeshRenderer(PrimitiveType primitive, Color colour = Color::White());
    explicit MeshRenderer(std::shared_ptr<Mesh> m, Color colour = Color::White());

    Bounds GetBounds() const override;
    const Mesh* GetMesh() const override { return mesh.get(); }
};

enum class SkinQuality { Auto, Bone1, Bones2, Bones4 };

/// Drawn as a plain mesh renderer (our riders are rigid parts); the skinning switches are kept.
class SkinnedMeshRenderer final : public MeshRenderer {
public:
    using MeshRenderer::MeshRenderer;
    SkinQuality quality = SkinQuality::Auto;
    bool skinnedMotionVectors = true;
    bool updateWhenOffscreen = false;
};

}  // namespace kl
