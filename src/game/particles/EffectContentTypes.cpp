// What content may author of the engine's particle systems and sprites: the game's effects (speed
// trails, flag bursts, the multiplier ring, the celebration, emoji) are made of them.

#include "platform/assets/TypeRegistry.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/SpriteRenderer.h"

// Content refers to these values by the quoted names, so changing a name breaks content that uses
// it.
KL_ENUM(kl::ParticleSimulationSpace, {"Local", kl::ParticleSimulationSpace::Local},
        {"World", kl::ParticleSimulationSpace::World});
KL_ENUM(kl::ParticleShapeType, {"Cone", kl::ParticleShapeType::Cone},
        {"Sphere", kl::ParticleShapeType::Sphere}, {"Box", kl::ParticleShapeType::Box});

namespace kl {

/// A constant, or [min, max] for a uniform draw between them.
template <>
struct FieldTraits<ParticleValue> : CopyByValue<ParticleValue> {
    static std::string Name() { return "number or [min, max]"; }
    // v changes only once a value has been read, so a rejected one leaves what was there. A plain
    // 3 becomes ParticleValue(3) and [2, 5] becomes ParticleValue(2, 5). The limits of plus and
    // minus a million are passed for the plain number only.
    static void Read(const Json& j, ParticleValue& v, ReadContext& ctx) {
        float f[2] = {0, 0};
        size_t n = 0;
        if (j.is_number()) {
            double d = 0;
            if (detail::ReadNumber(j, d, -1e6, 1e6, ctx)) v = ParticleValue(static_cast<float>(d));
        } else if (detail::ReadFloats(j, f, 2, 2, ctx, &n)) {
            v = ParticleValue(f[0], f[1]);
        }
    }
    // Uses the two-element form even for a value that was read from a plain number; Read accepts
    // both.
    static Json Write(const ParticleValue& v) {
        const float f[2] = {v.min, v.max};
        return detail::Floats(f, 2);
    }
};

/// A burst: {"time": s, "count": n or [min, max], "cycles": k, "interval": s}.
template <>
struct FieldTraits<ParticleBurst> : CopyByValue<ParticleBurst> {
    static std::string Name() { return "burst"; }
    // Absent keys leave b as it was, so a burst need state only what differs from the defaults.
    static void Read(const Json& j, ParticleBurst& b, ReadContext& ctx) {
        if (!j.is_object()) {
            ctx.Error("expected a burst object {\"time\", \"count\"}");
            return;
        }
        for (const auto& [key, value] : j.items()) {
            double d = 0;
            const auto at = ctx.Push(key);
            if (key == "time" && detail::ReadNumber(value, d, 0, 1e6, ctx)) {
                b.time = static_cast<float>(d);
            } else if (key == "count") {
                FieldTraits<ParticleValue>::Read(value, b.count, ctx);
            } else if (key == "cycles" && detail::ReadNumber(value, d, 1, 1e6, ctx)) {
                // The cast drops the fraction: 2.7 becomes 2. The lower limit of 1 keeps the
                // result from being 0.
                b.cycles = static_cast<int>(d);
            } else if (key == "interval" && detail::ReadNumber(value, d, 0, 1e6, ctx)) {
                b.interval = static_cast<float>(d);
            } else if (key != "time" && key != "count" && key != "cycles" && key != "interval") {
                // A known key whose number was refused also falls through to this last test,
                // because the read is part of its own condition. Listing the names again keeps
                // such a key, for example "time" with -1, from being reported as an unknown
                // setting as well.
                ctx.Error("not a burst setting: one of time, count, cycles, interval");
            }
        }
    }
    static Json Write(const ParticleBurst& b) {
        return Json{
            {"time", b.time}, {"count", FieldTraits<ParticleValue>::Write(b.count)}, {"cycles", b.cycles}};
    }
};

namespace {

/// A setting inside one of the system's modules, authored flat on the component.
template <typename M, typename C, typename Get>
void Nested(FieldBuilder<C>& b, std::string name, Get get) {
    // A C++ member pointer cannot reach into a nested struct, so get returns a reference to the
    // setting, and reading, writing and copying go through it. Each closure holds its own copy of
    // get because the FieldInfo outlives this call.
    FieldInfo f;
    f.name = std::move(name);
    f.typeName = FieldTraits<M>::Name();
    f.read = [get](void* o, const Json& j, ReadContext& ctx) {
        FieldTraits<M>::Read(j, get(*static_cast<C*>(o)), ctx);
    };
    f.write = [get](const void* o) {
        // get takes a mutable reference, hence the const_cast; the object is only read here.
        return FieldTraits<M>::Write(get(*const_cast<C*>(static_cast<const C*>(o))));
    };
    f.copy = [get](const void* from, void* to, CopyContext& ctx) {
        FieldTraits<M>::Copy(get(*const_cast<C*>(static_cast<const C*>(from))), get(*static_cast<C*>(to)),
                             ctx);
    };
    b.fields.push_back(std::move(f));
}

}  // namespace

// The names are flat while most settings sit in the main, emission and shape modules. If a setting
// moves to another module, only its accessor has to change and content stays valid.
KL_REGISTER_TYPE(ParticleSystem, "ParticleSystem") {
    using P = ParticleSystem;
    Nested<float>(b, "duration", [](P& p) -> float& { return p.main.duration; });
    Nested<bool>(b, "loop", [](P& p) -> bool& { return p.main.loop; });
    Nested<float>(b, "startDelay", [](P& p) -> float& { return p.main.startDelay; });
    Nested<ParticleValue>(b, "startLifetime", [](P& p) -> ParticleValue& { return p.main.startLifetime; });
    Nested<ParticleValue>(b, "startSpeed", [](P& p) -> ParticleValue& { return p.main.startSpeed; });
    Nested<ParticleValue>(b, "startSize", [](P& p) -> ParticleValue& { return p.main.startSize; });
    Nested<ParticleValue>(b, "startRotation", [](P& p) -> ParticleValue& { return p.main.startRotation; });
    // One colour, or a random pick between it and startColorMax.
    Nested<Color>(b, "startColor", [](P& p) -> Color& { return p.main.startColor.color; });
    // Built by hand rather than with Nested because reading it has to switch the colour mode as
    // well.
    FieldInfo colourMax;
    colourMax.name = "startColorMax";
    colourMax.typeName = FieldTraits<Color>::Name();
    colourMax.read = [](void* o, const Json& j, ReadContext& ctx) {
        auto& c = static_cast<P*>(o)->main.startColor;
        FieldTraits<Color>::Read(j, c.colorMax, ctx);
        // Giving startColorMax is what turns on the random pick; there is no separate field for
        // the mode.
        c.mode = ParticleColorMode::TwoColors;
    };
    colourMax.write = [](const void* o) {
        return FieldTraits<Color>::Write(static_cast<const P*>(o)->main.startColor.colorMax);
    };
    colourMax.copy = [](const void* from, void* to, CopyContext&) {
        // Takes the whole startColor so that the mode travels with the second colour. Copying
        // colorMax alone would leave the target in whatever mode it had.
        static_cast<P*>(to)->main.startColor = static_cast<const P*>(from)->main.startColor;
    };
    b.fields.push_back(std::move(colourMax));
    Nested<float>(b, "gravityModifier", [](P& p) -> float& { return p.main.gravityModifier; });
    Nested<ParticleSimulationSpace>(b, "simulationSpace",
                                    [](P& p) -> ParticleSimulationSpace& { return p.main.simulationSpace; });
    Nested<bool>(b, "playOnAwake", [](P& p) -> bool& { return p.main.playOnAwake; });
    Nested<int>(b, "maxParticles", [](P& p) -> int& { return p.main.maxParticles; });
    Nested<float>(b, "rateOverTime", [](P& p) -> float& { return p.emission.rateOverTime; });
    Nested<std::vector<ParticleBurst>>(b, "bursts",
                                       [](P& p) -> std::vector<ParticleBurst>& { return p.emission.bursts; });
    Nested<ParticleShapeType>(b, "shape", [](P& p) -> ParticleShapeType& { return p.shape.shapeType; });
    Nested<float>(b, "shapeAngle", [](P& p) -> float& { return p.shape.angle; });
    Nested<float>(b, "shapeRadius", [](P& p) -> float& { return p.shape.radius; });
    Nested<Vector3>(b, "shapeBox", [](P& p) -> Vector3& { return p.shape.boxSize; });
    // Fades each particle out over its life (alpha 1 to 0) when set.
    FieldInfo fade;
    fade.name = "fadeOut";
    fade.typeName = FieldTraits<bool>::Name();
    fade.read = [](void* o, const Json& j, ReadContext& ctx) {
        bool on = false;
        FieldTraits<bool>::Read(j, on, ctx);
        auto& col = static_cast<P*>(o)->colorOverLifetime;
        col.enabled = on;
        // Each pair is a value and its time in the particle's life: white at both ends, so the
        // colour keys add no tint, and alpha 1 at time 0 going to 0 at time 1. When fadeOut is
        // false the keys are left alone and only the module is disabled.
        if (on) col.color.SetKeys({{Color::White(), 0}, {Color::White(), 1}}, {{1, 0}, {0, 1}});
    };
    fade.write = [](const void* o) { return Json(static_cast<const P*>(o)->colorOverLifetime.enabled); };
    fade.copy = [](const void* from, void* to, CopyContext&) {
        // Copies the module together with its keys; the flag alone would enable a fade without the
        // gradient set on reading.
        static_cast<P*>(to)->colorOverLifetime = static_cast<const P*>(from)->colorOverLifetime;
    };
    b.fields.push_back(std::move(fade));
}

KL_REGISTER_TYPE(SpriteRenderer, "SpriteRenderer") {
    b.Field("sprite", &SpriteRenderer::sprite)
        .Field("color", &SpriteRenderer::color)
        .Field("flipX", &SpriteRenderer::flipX)
        .Field("flipY", &SpriteRenderer::flipY)
        .Field("sortingOrder", &SpriteRenderer::sortingOrder);
}

}  // namespace kl
