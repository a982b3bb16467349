/*
 * Stores shader values by property name: a material's in its own two maps, the global ones in the
 * RenderWorld of the current engine. A missing colour reads as clear and a missing float as 0, so
 * HasProperty and HasGlobal are what tell an unset value from a stored zero.
 */
#include "platform/render/Material.h"

#include "platform/core/Engine.h"
#include "platform/render/RenderWorld.h"

namespace kl {

Material::Material(std::string name_, Color colour) : name(std::move(name_)) {
    SetColor("_Color", colour);
    // Stored as opaque black, so HasProperty finds the emission colour from the start and its
    // alpha reads 1, not the 0 of an unset colour.
    SetColor("_EmissionColor", Color(0, 0, 0, 1));
}

std::shared_ptr<Material> Material::CreateInstance() const {
    // The property maps are copied, but mainTexture is a shared pointer, so both materials keep
    // using the same texture object.
    auto copy = std::make_shared<Material>(*this);
    copy->name = InstanceName(name);
    return copy;
}

std::string Material::InstanceName(std::string_view of) {
    return std::string(of) + " (Instance)";
}

Color Material::GetColor(std::string_view property) const {
    auto it = colours_.find(property);
    return it == colours_.end() ? Color::Clear() : it->second;
}

void Material::SetColor(std::string_view property, const Color& c) {
    colours_[std::string(property)] = c;
}

float Material::GetFloat(std::string_view property) const {
    auto it = floats_.find(property);
    return it == floats_.end() ? 0.0f : it->second;
}

void Material::SetFloat(std::string_view property, float value) {
    floats_[std::string(property)] = value;
}

bool Material::HasProperty(std::string_view property) const {
    return colours_.find(property) != colours_.end() || floats_.find(property) != floats_.end();
}

void Shader::SetGlobalColor(std::string_view name, const Color& c) {
    // A separate store from GlobalShaderColors: a colour set there is not found by GetGlobalColor,
    // nor the other way round.
    Engine::Current().GetSystem<RenderWorld>().globalColours[std::string(name)] = c;
}

Color Shader::GetGlobalColor(std::string_view name) {
    const auto& globals = Engine::Current().GetSystem<RenderWorld>().globalColours;
    auto it = globals.find(name);
    return it == globals.end() ? Color::Clear() : it->second;
}

bool Shader::HasGlobal(std::string_view name) {
    const RenderWorld& world = Engine::Current().GetSystem<RenderWorld>();
    return world.globalColours.find(name) != world.globalColours.end() ||
           world.globalFloats.find(name) != world.globalFloats.end();
}

void Shader::SetGlobalFloat(std::string_view name, float value) {
    Engine::Current().GetSystem<RenderWorld>().globalFloats[std::string(name)] = value;
}

float Shader::GetGlobalFloat(std::string_view name) {
    const auto& globals = Engine::Current().GetSystem<RenderWorld>().globalFloats;
    auto it = globals.find(name);
    return it == globals.end() ? 0.0f : it->second;
}

}  // namespace kl
