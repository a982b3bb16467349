#pragma once
/// Materials: a colour, an emission colour and named properties ("_Color", "_EmissionColor"…)
/// read by the shader. Renderers share a material until code asks for their own instance.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/math/Math.h"
#include "platform/render/Texture.h"

namespace kl {

class Material {
public:
    static constexpr std::string_view kDefaultName = "Material";

    explicit Material(std::string name = std::string(kDefaultName), Color colour = Color::White());
    /// A copy with its own properties, named InstanceName(name).
    std::shared_ptr<Material> CreateInstance() const;
    /// "<name> (Instance)".
    static std::string InstanceName(std::string_view name);

    std::string name;
    /// Picture multiplied with the colour; none draws the plain colour.
    std::shared_ptr<Texture> mainTexture;
    /// The shader pass it draws in ("KMode" for the minimal pipeline); empty: the standard pass.
    std::string passTag;

    Color GetColor() const { return GetColor("_Color"); }
    void SetColor(const Color& c) { SetColor("_Color", c); }
    Color GetEmission() const { return GetColor("_EmissionColor"); }
    void SetEmission(const Color& c) { SetColor("_EmissionColor", c); }

    /// Black (transparent) for a colour property never set.
    Color GetColor(std::string_view property) const;
    void SetColor(std::string_view property, const Color& c);
    float GetFloat(std::string_view property) const;
    void SetFloat(std::string_view property, float value);
    bool HasProperty(std::string_view property) const;

private:
    std::map<std::string, Color, std::less<>> colours_;
    std::map<std::string, float, std::less<>> floats_;
};

/// Shader values shared by every material (the ambient colours the game sets).
class Shader {
public:
    static void SetGlobalColor(std::string_view name, const Color& c);
    /// Black (transparent) when never set.
    static Color GetGlobalColor(std::string_view name);
    static bool HasGlobal(std::string_view name);
    static void SetGlobalFloat(std::string_view name, float value);
    static float GetGlobalFloat(std::string_view name);
};

}  // namespace kl
