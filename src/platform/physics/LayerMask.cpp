/*
 * Translates between layer names and numbers by searching a fixed table, and builds masks from
 * names through the same search.
 */
#include "platform/physics/LayerMask.h"

namespace kl {
namespace {

constexpr std::string_view kLayerNames[kLayerCount] = {
    "Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI",
};

}  // namespace

int LayerMask::NameToLayer(std::string_view name) {
    // Without this an empty name would match an unnamed slot.
    if (name.empty()) return -1;
    for (int i = 0; i < kLayerCount; ++i)
        if (kLayerNames[i] == name) return i;
    return -1;
}

std::string_view LayerMask::LayerToName(int layer) {
    return layer >= 0 && layer < kLayerCount ? kLayerNames[layer] : std::string_view();
}

LayerMask LayerMask::GetMask(std::initializer_list<std::string_view> names) {
    uint32_t bits = 0;
    for (auto n : names)
        if (int l = NameToLayer(n); l >= 0) bits |= 1u << l;
    return {bits};
}

}  // namespace kl
