#pragma once
/// Message dialogs of the device: a two-button (select) or one-button (submit) dialog, named by the
/// id its show call returns. A press comes back by name with the id as text, on the main thread:
/// submit for the decide and close buttons, cancel for the cancel button. A dismissed dialog
/// reports nothing.

#include <string>
#include <vector>

#include "platform/core/Object.h"

namespace kl {

class GameObject;

/// Where a dialog reports its presses.
class IDialogResults {
public:
    virtual ~IDialogResults() = default;
    virtual void OnSubmit(const std::string& idText) = 0;
    virtual void OnCancel(const std::string& idText) = 0;
};

class IDialog {
public:
    virtual ~IDialog() = default;
    /// Labels of the select dialog's two buttons and of the submit dialog's one.
    virtual void SetLabel(const std::string& decide, const std::string& cancel, const std::string& close) = 0;
    virtual int ShowSelectDialog(const std::string& message) = 0;
    virtual int ShowSelectDialog(const std::string& title, const std::string& message) = 0;
    virtual int ShowSubmitDialog(const std::string& message) = 0;
    virtual int ShowSubmitDialog(const std::string& title, const std::string& message) = 0;
    virtual void DismissDialog(int id) = 0;
};

/// A dialog that shows every kind through one call.
class SimpleDialog : public IDialog {
public:
    int ShowSelectDialog(const std::string& message) final { return Show({}, message, true); }
    int ShowSelectDialog(const std::string& title, const std::string& message) final {
        return Show(title, message, true);
    }
    int ShowSubmitDialog(const std::string& message) final { return Show({}, message, false); }
    int ShowSubmitDialog(const std::string& title, const std::string& message) final {
        return Show(title, message, false);
    }

protected:
    /// An empty title shows none; select: two buttons, else one.
    virtual int Show(const std::string& title, const std::string& message, bool select) = 0;
};

/// The window's dialogs: a modal panel drawn by the engine's UI above everything else, which takes
/// every press while open. Each dialog is its own persistent canvas; later ones lie on top.
class PanelDialog final : public SimpleDialog {
public:
    static constexpr int kSortingOrder = 3000;

    explicit PanelDialog(IDialogResults& results) : results_(results) {}
    /// Closes the panels still open, without reporting.
    ~PanelDialog() override;
    PanelDialog(const PanelDialog&) = delete;
    PanelDialog& operator=(const PanelDialog&) = delete;

    void SetLabel(const std::string& decide, const std::string& cancel, const std::string& close) override;
    void DismissDialog(int id) override;

    /// The open dialog's panel (tests press its buttons), or null.
    GameObject* Panel(int id) const;
    size_t OpenCount() const { return open_.size(); }

private:
    struct Open {
        int id;
        Ref<GameObject> root;
    };
    int Show(const std::string& title, const std::string& message, bool select) override;
    void Press(int id, bool submit);
    void Close(int id);

    IDialogResults& results_;
    std::string decide_ = "YES", cancel_ = "NO", close_ = "CLOSE";
    std::vector<Open> open_;
    int nextId_ = 1;
};

}  // namespace kl
