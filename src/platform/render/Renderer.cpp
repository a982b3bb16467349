/*
 * Holds a renderer's materials next to a parallel list of flags that tell which entries are this
 * renderer's own copies. Setting shared materials clears the flags, and the getters that hand out
 * editable materials copy an unflagged entry once and flag it, so edits do not reach other
 * renderers. Enabling and disabling adds the renderer to the current render world and takes it out
 * again.
 */
#include "platform/render/Renderer.h"

#include "platform/core/Transform.h"
#include "platform/render/RenderWorld.h"

namespace kl {

std::shared_ptr<Material> Renderer::GetSharedMaterial() const {
    return materials_.empty() ? nullptr : materials_[0];
}

void Renderer::SetSharedMaterial(std::shared_ptr<Material> material) {
    if (materials_.empty()) {
        materials_.push_back(std::move(material));
        instanced_.push_back(false);
    } else {
        materials_[0] = std::move(material);
        instanced_[0] = false;
    }
}

void Renderer::SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials) {
    materials_ = std::move(materials);
    // The getters index both lists with the same position, so there must be one flag per material.
    instanced_.assign(materials_.size(), false);
}

Material& Renderer::GetMaterial() {
    if (materials_.empty()) SetSharedMaterial(std::make_shared<Material>());
    if (!instanced_[0]) {
        // An empty slot has nothing to copy and gets a fresh material. Without the flag, a second
        // call would copy again and references handed out earlier would no longer be to the
        // material in use.
        materials_[0] = materials_[0] ? materials_[0]->CreateInstance() : std::make_shared<Material>();
        instanced_[0] = true;
    }
    return *materials_[0];
}

void Renderer::SetOwnColor(const Color& colour) {
    if (!materials_.empty()) return GetMaterial().SetColor(colour);
    // As GetMaterial would make it: a default material's instance, in one step.
    SetSharedMaterial(std::make_shared<Material>(Material::InstanceName(Material::kDefaultName), colour));
    instanced_[0] = true;
}

std::vector<std::shared_ptr<Material>>& Renderer::GetMaterials() {
    for (size_t i = 0; i < materials_.size(); ++i) {
        if (!instanced_[i]) {
            materials_[i] = materials_[i] ? materials_[i]->CreateInstance() : std::make_shared<Material>();
            instanced_[i] = true;
        }
    }
    return materials_;
}

void Renderer::OnEnable() {
    RenderWorld::Current().Add(this);
}
void Renderer::OnDisable() {
    RenderWorld::Current().Remove(this);
}

MeshRenderer::MeshRenderer(PrimitiveType primitive, Color colour) : mesh(Mesh::SharedPrimitive(primitive)) {
    SetSharedMaterial(std::make_shared<Material>("Default", colour));
}

MeshRenderer::MeshRenderer(std::shared_ptr<Mesh> m, Color colour) : mesh(std::move(m)) {
    SetSharedMaterial(std::make_shared<Material>("Default", colour));
}

Bounds MeshRenderer::GetBounds() const {
    if (!mesh) return {GetTransform()->Position(), Vector3(0)};
    return mesh->GetBounds().Transformed(GetTransform()->LocalToWorldMatrix());
}

}  // namespace kl
