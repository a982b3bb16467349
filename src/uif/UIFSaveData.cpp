/*
 * Turns the master save record into compact JSON and back. Writing drops null entries and stores
 * the state as its number, so the numbers of UIFState are part of the file format. Reading is
 * strict about types and lenient about absence: a missing member keeps its default, while one
 * member of the wrong type throws and so rejects the whole text.
 */
#include "uif/UIFSaveData.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace kl {
namespace {

using OrderedJson = nlohmann::ordered_json;

// The returned pointer leads into object and is good as long as that JSON lives. A member that is
// present but null counts as the wrong type: with where "data[2]" and name "state" the message is
// "data[2].state has the wrong type".
const OrderedJson* Member(const OrderedJson& object, const char* name,
                          bool (OrderedJson::*isType)() const noexcept, const char* where) {
    auto it = object.find(name);
    if (it == object.end()) return nullptr;
    if (!((*it).*isType)())
        throw std::invalid_argument(std::string(where) + "." + name + " has the wrong type");
    return &*it;
}

std::string MemberString(const OrderedJson& object, const char* name, const std::string& where) {
    const OrderedJson* v = Member(object, name, &OrderedJson::is_string, where.c_str());
    return v ? v->get<std::string>() : std::string();
}

}  // namespace

std::string UIFMasterSave::ToJson() const {
    // Made as an array explicitly: a default-constructed value is null, and a store without
    // records would then be written as "data":null, which FromJson rejects.
    OrderedJson records = OrderedJson::array();
    for (const auto& record : data) {
        if (!record) continue;
        OrderedJson names = OrderedJson::array();
        for (const StringState& s : record->nameInfo)
            names.push_back(OrderedJson{{"key", s.key}, {"value", s.value}});
        records.push_back(OrderedJson{{"uniqueKey", record->uniqueKey},
                                      {"state", static_cast<int>(record->state)},
                                      {"nameInfo", std::move(names)}});
    }
    // Broken UTF-8 in a key must not make every later write fail; it is replaced instead.
    return OrderedJson{{"data", std::move(records)}}.dump(-1, ' ', false,
                                                          OrderedJson::error_handler_t::replace);
}

std::shared_ptr<UIFMasterSave> UIFMasterSave::FromJson(std::string_view text) {
    const OrderedJson json = OrderedJson::parse(text);  // throws with the position of a syntax error
    if (json.is_null()) return nullptr;
    if (!json.is_object()) throw std::invalid_argument("the save record is not a JSON object");
    auto save = std::make_shared<UIFMasterSave>();
    const OrderedJson* data = Member(json, "data", &OrderedJson::is_array, "record");
    if (!data) return save;
    for (size_t i = 0; i < data->size(); ++i) {
        const OrderedJson& entry = (*data)[i];
        const std::string where = "data[" + std::to_string(i) + "]";
        if (!entry.is_object()) throw std::invalid_argument(where + " is not an object");
        auto record = std::make_shared<UIFStateInfoInternal>();
        record->uniqueKey = MemberString(entry, "uniqueKey", where);
        // Whole numbers pass, 1.0 does not. Without a state the record stays Hidden; an element's
        // defaultState is not applied, because Init uses that for records it creates itself.
        if (const OrderedJson* state = Member(entry, "state", &OrderedJson::is_number_integer, where.c_str()))
            record->state = static_cast<UIFState>(state->get<int>());
        if (const OrderedJson* names = Member(entry, "nameInfo", &OrderedJson::is_array, where.c_str())) {
            for (size_t k = 0; k < names->size(); ++k) {
                const OrderedJson& name = (*names)[k];
                const std::string at = where + ".nameInfo[" + std::to_string(k) + "]";
                if (!name.is_object()) throw std::invalid_argument(at + " is not an object");
                record->nameInfo.push_back({MemberString(name, "key", at), MemberString(name, "value", at)});
            }
        }
        save->data.push_back(std::move(record));
    }
    return save;
}

}  // namespace kl
