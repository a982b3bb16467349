#pragma once
/// Layers and layer masks. An object's `layer` (0..31) picks which queries see it and which other
/// layers it meets; a mask is a bit set of layers.

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace kl {

inline constexpr int kLayerCount = 32;

/// The built-in layers. Unnamed slots are free for the game.
namespace Layers {
inline constexpr int Default = 0;
inline constexpr int TransparentFX = 1;
inline constexpr int IgnoreRaycast = 2;
inline constexpr int Water = 4;
inline constexpr int UI = 5;
}  // namespace Layers

struct LayerMask {
    uint32_t value = 0;

    constexpr LayerMask() = default;
    constexpr LayerMask(uint32_t bits) : value(bits) {}
    constexpr operator uint32_t() const { return value; }
    constexpr bool Contains(int layer) const {
        return layer >= 0 && layer < kLayerCount && (value & (1u << layer)) != 0;
    }

    static constexpr LayerMask Everything() { return {0xffffffffu}; }
    static constexpr LayerMask Nothing() { return {0u}; }
    static constexpr LayerMask Of(int layer) {
        return layer >= 0 && layer < kLayerCount ? (1u << layer) : 0u;
    }
    /// What rays hit unless told otherwise: every layer but "Ignore Raycast".
    static constexpr LayerMask DefaultRaycastLayers() { return ~(1u << Layers::IgnoreRaycast); }

    /// The layer with this name, or -1.
    static int NameToLayer(std::string_view name);
    /// The name of a layer, or "" for an unnamed or invalid one.
    static std::string_view LayerToName(int layer);
    /// The mask of the named layers; unknown names are left out.
    static LayerMask GetMask(std::initializer_list<std::string_view> names);
};

}  // namespace kl
