#pragma once
/// The records of the encrypted save store and their JSON text (compact; members in the order
/// "data" / "uniqueKey", "state", "nameInfo" / "key", "value").

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "uif/UIFState.h"

namespace kl {

struct StringState {
    std::string key;
    std::string value;
    friend bool operator==(const StringState&, const StringState&) = default;
};

struct UIFStateInfoInternal {
    std::string uniqueKey;
    UIFState state = UIFState::Hidden;
    std::vector<StringState> nameInfo;
};

/// The whole store. Its entries are shared with the UI element records that use them, so a
/// change made by an element is a change of the store.
struct UIFMasterSave {
    std::vector<std::shared_ptr<UIFStateInfoInternal>> data;

    std::string ToJson() const;
    /// None when the text holds no record (JSON null); throws on text that is not a record.
    /// Members left out keep their defaults, as for a freshly constructed record.
    static std::shared_ptr<UIFMasterSave> FromJson(std::string_view text);
};

}  // namespace kl
