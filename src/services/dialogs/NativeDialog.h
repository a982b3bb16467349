#pragma once
// One-line ways to show a dialog through the DialogManager. The forms without button texts use
// "YES", "NO", "OK"; the others the given accept and decline texts and "OK". Each returns the
// dialog's id.

#include <string>

#include "services/dialogs/DialogManager.h"

namespace kl {

struct NativeDialog {
    /// One button.
    static int ShowDialog(const std::string& message);
    static int ShowDialog(const std::string& title, const std::string& message);
    /// Two buttons: accept (true) and decline (false).
    static int ShowDialog(const std::string& title, const std::string& message, const std::string& accept,
                          const std::string& decline, DialogManager::Callback callback = {});

    /// As above, dismissed after `seconds` of real time if still open.
    static int ShowDialogAutoDismiss(const std::string& message, float seconds);
    static int ShowDialogAutoDismiss(const std::string& title, const std::string& message, float seconds);
    static int ShowDialogAutoDismiss(const std::string& title, const std::string& message,
                                     const std::string& accept, const std::string& decline, float seconds,
                                     DialogManager::Callback callback = {});
};

}  // namespace kl
