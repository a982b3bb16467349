/*
 * Samples the finger lazily: the first reader in a frame fills the shared record, and later
 * readers in that frame get the same values.
 */
#include "game/controls/Controls.h"

namespace kl {

const Controls& ControlsRecord::Current() {
    const int64_t frame = engine_.TimeData().frameCount;
    // The frame is stamped before the writer runs, so a writer that reads the record gets the
    // stored one instead of recursing.
    if (frame_ != frame) {
        frame_ = frame;
        if (IControlsWriter* writer = engine_.Registry().Find<IControlsWriter>()) {
            writer->WriteFinger(controls_);
        } else {
            const InputState& input = engine_.InputData();
            controls_.pressed = input.PointerDown();
            controls_.held = input.PointerHeld();
            controls_.released = input.PointerUp();
            controls_.position = input.PointerPosition();
        }
    }
    return controls_;
}

const Controls& ControlsRecord::Read() {
    return Engine::Current().GetSystem<ControlsRecord>().Current();
}

void ControlsRecord::SetGameStarted(bool started) {
    ControlsRecord& record = Engine::Current().GetSystem<ControlsRecord>();
    // Fills this frame's record first, so a writer, which receives the whole struct, cannot run
    // later this frame and overwrite the flag.
    record.Current();
    record.controls_.gameStarted = started;
}

}  // namespace kl
