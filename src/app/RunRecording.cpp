/*
 * Feeds an input recorder from a per-frame engine hook and keeps the script in memory until Write
 * is called. Both callbacks capture this, so the destructor removes them, and the engine must
 * outlive the recording.
 */
#include "app/RunRecording.h"

#include "platform/core/Scene.h"
#include "platform/io/Files.h"

namespace kl {

namespace {
// The screen size is read once, at construction, so a later resize does not reach the header.
ScriptHeader HeaderFor(uint32_t seed, std::string level) {
    ScriptHeader header;
    header.seed = seed;
    header.level = std::move(level);
    header.screenWidth = Screen::Width();
    header.screenHeight = Screen::Height();
    return header;
}
}  // namespace

RunRecording::RunRecording(Engine& engine, std::string path, uint32_t seed, std::string level)
    : engine_(engine), path_(std::move(path)), recorder_(HeaderFor(seed, std::move(level))) {
    // BeforeUpdate: the frame's input is folded by then and nothing changes it later in the frame.
    hook_ = engine_.AddStageHook(FrameStage::BeforeUpdate, [this] {
        recorder_.Observe(engine_.TimeData().frameCount, engine_.InputData());
    });
    if (recorder_.Header().level.empty()) {
        sceneLoaded_ = engine_.Scenes().sceneLoaded.Add([this](Scene* scene, LoadSceneMode) {
            ScriptHeader& header = recorder_.Header();
            // Once a level is set, later scenes change nothing; the listener itself stays until
            // destruction.
            if (!header.level.empty() || !scene || scene->GetName() == "boot" ||
                scene->GetName() == "sandbox")
                return;
            header.level = scene->GetName();
        });
    }
}

RunRecording::~RunRecording() {
    engine_.RemoveStageHook(hook_);
    // Still 0 when a level was given, as no listener was added then.
    if (sceneLoaded_) engine_.Scenes().sceneLoaded.Remove(sceneLoaded_);
}

bool RunRecording::Write(std::string& error) const {
    return files::WriteAtomically(path_, recorder_.Text(), error);
}

}  // namespace kl
