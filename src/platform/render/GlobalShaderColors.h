#pragma once
/// Colours shared by every shader (the game's ambient and light colours), kept per engine for the
/// renderer to read when it draws.

#include <map>
#include <string>
#include <string_view>

#include "platform/core/Engine.h"
#include "platform/math/Math.h"

namespace kl {

class GlobalShaderColors final : public EngineSystem {
public:
    explicit GlobalShaderColors(Engine&) {}

    static void Set(std::string_view name, const Color& c) {
        Engine::Current().GetSystem<GlobalShaderColors>().colours_[std::string(name)] = c;
    }
    /// Transparent black when never set.
    static Color Get(std::string_view name) {
        const auto* self = Engine::Current().FindSystem<GlobalShaderColors>();
        if (!self) return Color::Clear();
        const auto it = self->colours_.find(name);
        return it == self->colours_.end() ? Color::Clear() : it->second;
    }
    static bool Has(std::string_view name) {
        const auto* self = Engine::Current().FindSystem<GlobalShaderColors>();
        return self && self->colours_.find(name) != self->colours_.end();
    }

private:
    std::map<std::string, Color, std::less<>> colours_;
};

}  // namespace kl
