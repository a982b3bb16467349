#pragma once
/// The state record of a UI element: one of four states and a few named string values, shown
/// through a UIFStateRenderDesc, announced to listeners, and kept in the encrypted save store
/// when `deviceSave` is on. Everything but Init, the events and StateChangeVisual needs Init first.

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/assets/Fields.h"
#include "platform/core/Events.h"
#include "uif/UIFSaveData.h"
#include "uif/UIFStateRenderDesc.h"

namespace kl {

class Transform;

enum class TransformUniqueNameMode : int { TransformTreeForFixed = 0, ManualUniqueName = 1 };

/// An operation that needs Init ran before it.
class UIFNotPreparedError : public std::runtime_error {
public:
    UIFNotPreparedError()
        : std::runtime_error(
              "UIF StateInfo Data is not prepared. First call 'Init' to use it subsequently.") {}
};

/// A misuse or missing data that the element cannot work around.
class UIFInvalidOperationError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

/// The element's key in the store. Tree mode: "~" + name for the node and each parent up to (not
/// including) the canvas node, own name first; manual mode: the valid override, else uniqueName.
std::string GetUniqueNameForTransform(const Transform* transform, TransformUniqueNameMode mode,
                                      const std::string& uniqueName,
                                      const std::string& overrideableUniqueName);

struct UIFStateInfo {
    using OnStateChangeFunc = OnDoAnything<UIFState, UIFState>;
    using OnNameStateChangeFunc = OnDoAnything<std::string, std::string, std::string>;

    // Authored.
    UIFState defaultState = UIFState::Locked;
    TransformUniqueNameMode keyingMode = TransformUniqueNameMode::TransformTreeForFixed;
    bool deviceSave = false;
    std::string uniqueName;
    UIFStateRenderDesc stateChangeVisual;
    /// (new state, old state) and (key, new value, old value); listeners come from code here.
    AuthoredEvent<UIFState, UIFState> onStateChange;
    AuthoredEvent<std::string, std::string, std::string> onNameStateChange;

    // Run time.
    std::shared_ptr<UIFStateInfoInternal> info;
    std::string stateAppliedUniqueKey;
    OnStateChangeFunc OnStateChange;
    OnNameStateChangeFunc OnNameStateChange;
    bool prepared = false;

    /// Finds or creates the element's stored record, replays its values and state to the listeners
    /// and shows the state. Throws UIFInvalidOperationError when the store has no record.
    void Init(const Transform* transform, const std::string& overrideableUniqueName = {});

    UIFState State() const;
    /// A new value is stored, shown, announced (new, old) and saved; the same value does nothing.
    void SetState(UIFState state);
    std::string GetName(const std::string& key) const;
    void SetName(const std::string& key, const std::string& value);
    bool IsNameNew(const std::string& key, const std::string& value) const;
    bool DoesKeyExist(const std::string& key) const;
    void ClearNames();
    UIFStateRenderDesc& StateChangeVisual() { return stateChangeVisual; }

    static void Describe(FieldBuilder<UIFStateInfo>& b);

private:
    void CheckPrepared() const;
    void CheckKey(const std::string& key) const;
    void Save();
};

}  // namespace kl

KL_ENUM(kl::TransformUniqueNameMode,
        {"TransformTreeForFixed", kl::TransformUniqueNameMode::TransformTreeForFixed},
        {"ManualUniqueName", kl::TransformUniqueNameMode::ManualUniqueName});
