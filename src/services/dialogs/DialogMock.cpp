/*
 * Records each dialog it is asked to show and answers it from a delayed routine on the host,
 * through the IDialogResults given at construction.
 */
#include "services/dialogs/DialogMock.h"

#include <fmt/format.h>

#include "uif/ULog.h"

namespace kl {

void DialogMock::SetLabel(const std::string& decide, const std::string& cancel, const std::string& close) {
    decide_ = decide;
    cancel_ = cancel;
    close_ = close;
}

int DialogMock::Show(const std::string& title, const std::string& message, bool select) {
    const int id = nextId_++;
    shown_.push_back({id, title, message, select, decide_, cancel_, close_});
    // With the host gone, the show is still recorded and gets an id, but no answer comes. Delay
    // and result are copied here, so changing them later affects only later shows.
    if (Behaviour* host = host_.Get())
        host->StartRoutine([](IDialogResults* results, float delay, bool submit, int dialogId) -> Routine {
            co_await WaitSecondsRealtime(delay);
            if (submit)
                results->OnSubmit(std::to_string(dialogId));
            else
                results->OnCancel(std::to_string(dialogId));
        }(&results_, mockCallbackDelay, mockResult, id));
    return id;
}

// A pending answer is not cancelled and still arrives after its delay.
void DialogMock::DismissDialog(int id) {
    ULog::Print(fmt::format("Dismiss: {}", id), Color::White());
}

}  // namespace kl
