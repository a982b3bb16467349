// libFuzzer entry for the scene loader: any bytes as a scene document, read, prepared and built.
// Build and run with tools/fuzz/run.sh. Inputs that ever crashed go to tests/assets/regressions/.
// Its content root is tools/fuzz/content: small prefabs of the types below (nested instances with
// overrides, a cycle), so that inputs naming them reach prefab instancing and overrides.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/assets/ContentPath.h"
#include "platform/assets/Document.h"
#include "platform/assets/SceneBuilder.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"

#ifndef KARTLINE_FUZZ_CONTENT
#error "build with -DKARTLINE_FUZZ_CONTENT=\"<the fuzz content folder>\" (tools/fuzz/run.sh does)"
#endif

namespace {

// One field of most kinds, so that the fuzzer reaches the field readers too.
struct FuzzStep {
    kl::Vector3 at{0, 0, 0};
    kl::Ref<kl::Transform> marker;
    static void Describe(kl::FieldBuilder<FuzzStep>& b) {
        b.Field("at", &FuzzStep::at).Field("marker", &FuzzStep::marker);
    }
};

class FuzzThing : public kl::Behaviour {
public:
    int count = 0;
    float speed = 0;
    std::string text;
    kl::Color color;
    kl::Quaternion rotation = kl::Quat::identity;
    kl::Ref<kl::GameObject> object;
    std::vector<kl::Ref<kl::Transform>> transforms;
    std::vector<FuzzStep> steps;
    kl::AuthoredEvent<int> onValue;
    void Take(int v) { count = v; }
};

KL_REGISTER_TYPE(FuzzThing, "FuzzThing") {
    b.Field("count", &FuzzThing::count)
        .Field("speed", &FuzzThing::speed)
        .Field("text", &FuzzThing::text)
        .Field("color", &FuzzThing::color)
        .Field("rotation", &FuzzThing::rotation)
        .Field("object", &FuzzThing::object)
        .Field("transforms", &FuzzThing::transforms)
        .Field("steps", &FuzzThing::steps)
        .Field("onValue", &FuzzThing::onValue)
        .Method("Take", &FuzzThing::Take);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = [] {
        kl::Log::SetMinimumLevel(kl::LogLevel::Off);
        kl::Content::SetRoot(KARTLINE_FUZZ_CONTENT);
        return true;
    }();
    (void)once;
    kl::Engine engine;
    kl::Diagnostics diag;
    auto document = std::make_shared<kl::Json>();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!kl::ParseJson(text, "fuzz.json", *document, diag) || !document->is_object()) return 0;
    auto tree = kl::PrepareDocument("fuzz.json", diag, document);
    if (!tree) return 0;
    std::vector<kl::GameObject*> roots;
    if (kl::BuildTree(*tree, diag, roots))
        for (kl::GameObject* root : roots) kl::DestroyImmediate(root);
    return 0;
}
