/*
 * Wraps the DialogManager in static calls that set the button labels, show the dialog and return
 * its id. The auto-dismiss forms build on the plain ones and then start a timer for the returned
 * id.
 */
#include "services/dialogs/NativeDialog.h"

namespace kl {

namespace {
// Labels are state of the shared manager and last until the next SetLabel, so they are set again
// before each show; otherwise the texts of an earlier two-button dialog would remain.
DialogManager& Plain() {
    DialogManager& m = DialogManager::Instance();
    m.SetLabel("YES", "NO", "OK");
    return m;
}
DialogManager& Labelled(const std::string& accept, const std::string& decline) {
    DialogManager& m = DialogManager::Instance();
    m.SetLabel(accept, decline, "OK");
    return m;
}
}  // namespace

int NativeDialog::ShowDialog(const std::string& message) {
    return Plain().ShowSubmit(message, {});
}

int NativeDialog::ShowDialog(const std::string& title, const std::string& message) {
    return Plain().ShowSubmit(title, message, {});
}

int NativeDialog::ShowDialog(const std::string& title, const std::string& message, const std::string& accept,
                             const std::string& decline, DialogManager::Callback callback) {
    return Labelled(accept, decline).ShowSelect(title, message, std::move(callback));
}

int NativeDialog::ShowDialogAutoDismiss(const std::string& message, float seconds) {
    const int id = ShowDialog(message);
    DialogManager::Instance().SetDismissDuration(id, seconds);
    return id;
}

int NativeDialog::ShowDialogAutoDismiss(const std::string& title, const std::string& message, float seconds) {
    const int id = ShowDialog(title, message);
    DialogManager::Instance().SetDismissDuration(id, seconds);
    return id;
}

int NativeDialog::ShowDialogAutoDismiss(const std::string& title, const std::string& message,
                                        const std::string& accept, const std::string& decline, float seconds,
                                        DialogManager::Callback callback) {
    const int id = ShowDialog(title, message, accept, decline, std::move(callback));
    // When the time runs out first, the callback gets false, the same as a decline; after an
    // answer the timer finds no callback left to call.
    DialogManager::Instance().SetDismissDuration(id, seconds);
    return id;
}

}  // namespace kl
