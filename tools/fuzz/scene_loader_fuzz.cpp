// libFuzzer entry for the scene loader: any bytes as a scene document, read, prepared and built.
// Build and run with tools/fuzz/run.sh. Inputs that ever crashed go to tests/assets/regressions/.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/assets/ContentPath.h"
#include "platform/assets/Document.h"
#include "platform/assets/SceneBuilder.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = [] {
        kl::Log::SetMinimumLevel(kl::LogLevel::Off);
        kl::Content::SetRoot(std::filesystem::temp_directory_path() / "kartline-fuzz-content");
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
