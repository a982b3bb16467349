/*
 * Ties a UI element to its record in the save store and passes changes on to the visual and the
 * listeners. Init builds the key, looks the record up or creates it, and replays its content;
 * after that the methods work directly on that shared record. A new state or name is stored first,
 * then announced, and saved last, so listeners read the new value and changes they make are
 * covered by the save. Whether the file is written at once is decided in UIFSaveController.
 */
#include "uif/UIFStateInfo.h"

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/ui/Canvas.h"
#include "uif/StringExt.h"
#include "uif/UIFSaveController.h"
#include "uif/ULog.h"

namespace kl {

namespace {
// Failures the element cannot work around are logged twice, as the store's own are, then raised.
[[noreturn]] void Fail(const std::string& message) {
    UIFInvalidOperationError failure(message);
    ULog::PrintException(failure);
    ULog::PrintError(message);
    throw failure;
}
}  // namespace

std::string GetUniqueNameForTransform(const Transform* transform, TransformUniqueNameMode mode,
                                      const std::string& uniqueName,
                                      const std::string& overrideableUniqueName) {
    switch (mode) {
        case TransformUniqueNameMode::TransformTreeForFixed: {
            // For Icon under Shop under a canvas node Main the key is "~Icon~Shop". Siblings of
            // the same name therefore share a key, and an element that is renamed or moved to
            // another parent no longer finds its stored record. The canvas test is made on the
            // parent, so the element's own name is in the key even if it carries a Canvas itself.
            std::string key;
            for (const Transform* t = transform; t; t = t->Parent()) {
                key += "~";
                key += t->GetGameObject()->name;
                const Transform* parent = t->Parent();
                if (!parent || parent->GetGameObject()->GetComponent<Canvas>()) break;
            }
            return key;
        }
        case TransformUniqueNameMode::ManualUniqueName:
            return StringExt::IsStringValid(overrideableUniqueName) ? overrideableUniqueName : uniqueName;
    }
    return "";
}

void UIFStateInfo::Init(const Transform* transform, const std::string& overrideableUniqueName) {
    stateChangeVisual.Init();
    stateAppliedUniqueKey =
        GetUniqueNameForTransform(transform, keyingMode, uniqueName, overrideableUniqueName);
    const std::shared_ptr<UIFMasterSave> master = UIFSaveController::SaveData();
    if (!master) Fail("UIF data read failure!");

    info.reset();
    for (const auto& record : master->data)
        if (record && record->uniqueKey == stateAppliedUniqueKey) {
            info = record;
            break;
        }
    if (!info) {
        // With deviceSave off the new record stays with this element and is not entered in the
        // store.
        info = std::make_shared<UIFStateInfoInternal>();
        info->uniqueKey = stateAppliedUniqueKey;
        info->state = defaultState;
        if (deviceSave) UIFSaveController::OnModifyInternalData(stateAppliedUniqueKey, info);
    }
    // A copy: listeners may change the names while they are replayed.
    const std::vector<StringState> names = info->nameInfo;
    for (const StringState& n : names) {
        if (!StringExt::IsStringValid(n.key)) continue;
        onNameStateChange.Invoke(n.key, n.value, n.value);
        OnNameStateChange.Invoke(n.key, n.value, n.value);
    }
    // Read after the names were replayed, so a state that a listener put into the record counts.
    // New and old are passed as equal, which SetState never does, so a state listener can tell the
    // replay from a change.
    const UIFState state = info->state;
    stateChangeVisual.ApplyChangeOnVisual(state);
    onStateChange.Invoke(state, state);
    OnStateChange.Invoke(state, state);
    if (deviceSave) Save();
    // Set last: during the first Init a listener that calls State or SetName gets
    // UIFNotPreparedError.
    prepared = true;
}

void UIFStateInfo::CheckPrepared() const {
    if (!prepared) throw UIFNotPreparedError();
    if (!info)
        Fail(
            "Internal state data is invalid. This can not happen since the data is supposed to exist at "
            "class "
            "construction. ");
}

void UIFStateInfo::CheckKey(const std::string& key) const {
    if (!StringExt::IsStringValid(key))
        Fail("Given key is null or empty or whitespace. This is not allowed.");
}

void UIFStateInfo::Save() {
    // The record is usually in the store already and replaces itself. The call still matters: it
    // puts the record back after the store was reloaded, and it triggers the file write when
    // writeOnEveryModification is on.
    UIFSaveController::OnModifyInternalData(stateAppliedUniqueKey, info);
}

UIFState UIFStateInfo::State() const {
    CheckPrepared();
    return info->state;
}

void UIFStateInfo::SetState(UIFState state) {
    CheckPrepared();
    const UIFState old = info->state;
    info->state = state;
    if (old == state) return;
    stateChangeVisual.ApplyChangeOnVisual(state);
    onStateChange.Invoke(state, old);
    OnStateChange.Invoke(state, old);
    if (deviceSave) Save();
}

std::string UIFStateInfo::GetName(const std::string& key) const {
    CheckPrepared();
    CheckKey(key);
    for (const StringState& n : info->nameInfo)
        if (n.key == key) return n.value;
    return "";
}

bool UIFStateInfo::IsNameNew(const std::string& key, const std::string& value) const {
    CheckPrepared();
    CheckKey(key);
    for (const StringState& n : info->nameInfo)
        if (n.key == key && n.value == value) return false;
    return true;
}

bool UIFStateInfo::DoesKeyExist(const std::string& key) const {
    CheckPrepared();
    for (const StringState& n : info->nameInfo)
        if (n.key == key) return true;
    return false;
}

void UIFStateInfo::SetName(const std::string& key, const std::string& value) {
    CheckPrepared();
    CheckKey(key);
    // Both values are taken before the loop overwrites the entry. For an unknown key change is
    // true and old is empty.
    const bool change = IsNameNew(key, value);
    const std::string old = change ? GetName(key) : std::string();
    bool found = false;
    for (StringState& n : info->nameInfo)
        if (n.key == key) {
            n.value = value;
            found = true;
            break;
        }
    if (!found) info->nameInfo.push_back({key, value});
    if (!change) return;
    onNameStateChange.Invoke(key, value, old);
    OnNameStateChange.Invoke(key, value, old);
    if (deviceSave) Save();
}

void UIFStateInfo::ClearNames() {
    CheckPrepared();
    // Listeners are not told about the removal, and the state stays as it is.
    info->nameInfo.clear();
    if (deviceSave) Save();
}

void UIFStateInfo::Describe(FieldBuilder<UIFStateInfo>& b) {
    b.Field("defaultState", &UIFStateInfo::defaultState)
        .Field("keyingMode", &UIFStateInfo::keyingMode)
        .Field("deviceSave", &UIFStateInfo::deviceSave)
        .Field("uniqueName", &UIFStateInfo::uniqueName)
        .Field("stateChangeVisual", &UIFStateInfo::stateChangeVisual);
}

}  // namespace kl
