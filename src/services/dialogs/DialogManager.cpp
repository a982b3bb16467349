/*
 * Passes dialog requests to an IDialog and keeps each caller's callback under the id that dialog
 * returns. Presses come back through OnSubmit or OnCancel and dismissals through Dismiss; all
 * three end in Report, which takes the callback out of the map and calls it, so it runs at most
 * once. The show, label and dismiss calls need dialog_ to be set, which Awake does.
 */
#include "services/dialogs/DialogManager.h"

#include <charconv>

#include "platform/core/Engine.h"
#include "uif/ULog.h"

namespace kl {

DialogManager& DialogManager::Instance() {
    if (DialogManager* live = instance.Get()) return *live;
    GameObject* go = GameObject::Create("DialogManager");
    DontDestroyOnLoad(go);
    return *go->AddComponent<DialogManager>();
}

void DialogManager::Awake() {
    callbacks_.clear();
    dialog_ = std::make_unique<PanelDialog>(*this);
    SetLabel("YES", "NO", "CLOSE");
}

void DialogManager::OnDestroy() {
    // The platform dialog's panels and routines point back here: end them while the engine runs.
    dialog_.reset();
    callbacks_.clear();
}

void DialogManager::SetDialog(std::unique_ptr<IDialog> dialog) {
    dialog_ = std::move(dialog);
}

// An empty callback is not stored, so it does not count in WaitingCount, and a later press for its
// id ends quietly in Report.
int DialogManager::Remember(int id, Callback callback) {
    if (callback) callbacks_[id] = std::move(callback);
    return id;
}

int DialogManager::ShowSelect(const std::string& message, Callback callback) {
    return Remember(dialog_->ShowSelectDialog(message), std::move(callback));
}

int DialogManager::ShowSelect(const std::string& title, const std::string& message, Callback callback) {
    return Remember(dialog_->ShowSelectDialog(title, message), std::move(callback));
}

int DialogManager::ShowSubmit(const std::string& message, Callback callback) {
    return Remember(dialog_->ShowSubmitDialog(message), std::move(callback));
}

int DialogManager::ShowSubmit(const std::string& title, const std::string& message, Callback callback) {
    return Remember(dialog_->ShowSubmitDialog(title, message), std::move(callback));
}

void DialogManager::SetLabel(const std::string& decide, const std::string& cancel, const std::string& close) {
    dialog_->SetLabel(decide, cancel, close);
}

void DialogManager::Dismiss(int id) {
    dialog_->DismissDialog(id);
    // If the player has already answered, the callback is gone and this report does nothing.
    Report(std::to_string(id), false);
}

void DialogManager::SetDismissDuration(int id, float seconds) {
    // The values go in as arguments because a coroutine keeps copies of its parameters, while
    // captures would die with this temporary lambda during the wait.
    StartRoutine([](DialogManager* self, int dialogId, float wait) -> Routine {
        co_await WaitSecondsRealtime(wait);
        self->Dismiss(dialogId);
    }(this, id, seconds));
}

void DialogManager::OnSubmit(const std::string& idText) {
    Report(idText, true);
}

void DialogManager::OnCancel(const std::string& idText) {
    Report(idText, false);
}

void DialogManager::Report(const std::string& idText, bool result) {
    int id = 0;
    const char* end = idText.data() + idText.size();
    const auto [at, error] = std::from_chars(idText.data(), end, id);
    // The whole text must be a number: "12" passes, "12x" stops before the end, and an empty text
    // gives an error.
    if (error != std::errc() || at != end) {
        ULog::PrintWarning("DialogManager: a press for an id that is not a number was ignored");
        return;
    }
    auto it = callbacks_.find(id);
    if (it == callbacks_.end()) return;
    // Out of the map before the call: the callback may show or dismiss dialogs itself.
    Callback callback = std::move(it->second);
    callbacks_.erase(it);
    callback(result);
}

}  // namespace kl
