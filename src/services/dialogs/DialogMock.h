#pragma once
// The dialog of tests and of runs without a device dialog: every show returns the next id (from 1)
// and, `mockCallbackDelay` seconds of real time later, reports submit when `mockResult` is set,
// else cancel. Dismissing only logs.

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/sdk/Dialogs.h"

namespace kl {

class DialogMock final : public SimpleDialog {
public:
    /// Reports go to `results`; the delays run as routines of `host`.
    DialogMock(IDialogResults& results, Behaviour& host) : results_(results), host_(&host) {}

    float mockCallbackDelay = 1;
    bool mockResult = true;

    void SetLabel(const std::string& decide, const std::string& cancel, const std::string& close) override;
    void DismissDialog(int id) override;

    struct Shown {
        int id;
        std::string title, message;
        bool select;
        std::string decide, cancel, close;  // the labels at the time
    };
    const std::vector<Shown>& Dialogs() const { return shown_; }

private:
    int Show(const std::string& title, const std::string& message, bool select) override;

    IDialogResults& results_;
    Ref<Behaviour> host_;
    std::string decide_ = "YES", cancel_ = "NO", close_ = "OK";
    std::vector<Shown> shown_;
    int nextId_ = 1;
};

}  // namespace kl
