#pragma once
// `--record FILE`: the input a run consumed, frame by frame, written as an input script with the
// run's seed, first level and screen, so that `--headless --input FILE` plays the same run.

#include <memory>
#include <string>

#include "platform/core/Engine.h"
#include "platform/input/InputRecorder.h"

namespace kl {

class RunRecording {
public:
    /// Starts recording from the next frame. `level` is the scene asked for first, if any; else the
    /// first level scene that loads (the boot scene and the sandbox are no level).
    RunRecording(Engine& engine, std::string path, uint32_t seed, std::string level);
    ~RunRecording();
    RunRecording(const RunRecording&) = delete;
    RunRecording& operator=(const RunRecording&) = delete;

    /// Writes the script (replacing the file whole); false with the reason.
    bool Write(std::string& error) const;
    int64_t Frames() const { return recorder_.Frames(); }

private:
    Engine& engine_;
    std::string path_;
    InputRecorder recorder_;
    StageHookId hook_ = 0;
    ListenerId sceneLoaded_ = 0;
};

}  // namespace kl
