#pragma once
// The finger as the game reads it: one record per frame, written once from the engine's input, or
// by a bot or a replay that registers an IControlsWriter. The player, the train and the riders read
// this record, never the raw input.

#include <cstdint>

#include "platform/core/Engine.h"

namespace kl {

struct Controls {
    bool pressed = false;   // went down this frame
    bool held = false;      // down this frame
    bool released = false;  // went up this frame
    Vector2 position{0, 0};
    /// The level's first tap has happened (set by the run, cleared when a level starts).
    bool gameStarted = false;
};

/// Writes the finger part of the record each frame in place of the engine's input.
class IControlsWriter {
public:
    virtual ~IControlsWriter() = default;
    virtual void WriteFinger(Controls& controls) = 0;
};

/// The engine's record of this frame's controls.
class ControlsRecord final : public EngineSystem {
public:
    explicit ControlsRecord(Engine& engine) : engine_(engine) {}

    /// This frame's record (written at the first read of the frame).
    static const Controls& Read();
    static void SetGameStarted(bool started);

private:
    const Controls& Current();
    Engine& engine_;
    Controls controls_;
    int64_t frame_ = -1;
};

}  // namespace kl
