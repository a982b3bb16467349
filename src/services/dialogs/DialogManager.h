#pragma once
// The game's message dialogs: shows a select (two buttons) or submit (one button) dialog through
// the platform's dialog and calls the caller back once with the press: true for decide or close,
// false for cancel or a dismissal. Lives for the whole run.

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/core/Component.h"
#include "platform/sdk/Dialogs.h"

namespace kl {

class DialogManager final : public Behaviour, public IDialogResults {
public:
    using Callback = std::function<void(bool)>;

    static inline Published<DialogManager> instance;
    /// The live manager, or a new persistent one made on the spot.
    static DialogManager& Instance();

    void Awake() override;
    void OnDestroy() override;
    void DeclareImplementations(Implementations& out) override { out.Add<DialogManager>(this); }

    /// Each returns the dialog's id, for Dismiss and SetDismissDuration.
    int ShowSelect(const std::string& message, Callback callback);
    int ShowSelect(const std::string& title, const std::string& message, Callback callback);
    int ShowSubmit(const std::string& message, Callback callback);
    int ShowSubmit(const std::string& title, const std::string& message, Callback callback);
    /// Closes the dialog; a callback still waiting is called with false.
    void Dismiss(int id);
    void SetLabel(const std::string& decide, const std::string& cancel, const std::string& close);
    /// Dismisses the dialog after that many seconds of real time.
    void SetDismissDuration(int id, float seconds);

    // The platform's reports, by the id as text; ids without a waiting callback are ignored.
    void OnSubmit(const std::string& idText) override;
    void OnCancel(const std::string& idText) override;

    /// Replaces the platform dialog (tests put a DialogMock here); dialogs of the old one are lost.
    void SetDialog(std::unique_ptr<IDialog> dialog);
    IDialog& Dialog() { return *dialog_; }
    size_t WaitingCount() const { return callbacks_.size(); }

private:
    int Remember(int id, Callback callback);
    void Report(const std::string& idText, bool result);

    std::unordered_map<int, Callback> callbacks_;
    std::unique_ptr<IDialog> dialog_;
};

}  // namespace kl
