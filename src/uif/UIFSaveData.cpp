#include "uif/UIFSaveData.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace kl {
namespace {

using Json = nlohmann::ordered_json;

const Json* Member(const Json& object, const char* name, bool (Json::*isType)() const noexcept,
                   const char* where) {
    auto it = object.find(name);
    if (it == object.end()) return nullptr;
    if (!((*it).*isType)())
        throw std::invalid_argument(std::string(where) + "." + name + " has the wrong type");
    return &*it;
}

std::string MemberString(const Json& object, const char* name, const std::string& where) {
    const Json* v = Member(object, name, &Json::is_string, where.c_str());
    return v ? v->get<std::string>() : std::string();
}

}  // namespace

std::string UIFMasterSave::ToJson() const {
    Json records = Json::array();
    for (const auto& record : data) {
        if (!record) continue;
        Json names = Json::array();
        for (const StringState& s : record->nameInfo)
            names.push_back(Json{{"key", s.key}, {"value", s.value}});
        records.push_back(Json{{"uniqueKey", record->uniqueKey},
                               {"state", static_cast<int>(record->state)},
                               {"nameInfo", std::move(names)}});
    }
    // Broken UTF-8 in a key must not make every later write fail; it is replaced instead.
    return Json{{"data", std::move(records)}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::shared_ptr<UIFMasterSave> UIFMasterSave::FromJson(std::string_view text) {
    const Json json = Json::parse(text);  // throws with the position of a syntax error
    if (json.is_null()) return nullptr;
    if (!json.is_object()) throw std::invalid_argument("the save record is not a JSON object");
    auto save = std::make_shared<UIFMasterSave>();
    const Json* data = Member(json, "data", &Json::is_array, "record");
    if (!data) return save;
    for (size_t i = 0; i < data->size(); ++i) {
        const Json& entry = (*data)[i];
        const std::string where = "data[" + std::to_string(i) + "]";
        if (!entry.is_object()) throw std::invalid_argument(where + " is not an object");
        auto record = std::make_shared<UIFStateInfoInternal>();
        record->uniqueKey = MemberString(entry, "uniqueKey", where);
        if (const Json* state = Member(entry, "state", &Json::is_number_integer, where.c_str()))
            record->state = static_cast<UIFState>(state->get<int>());
        if (const Json* names = Member(entry, "nameInfo", &Json::is_array, where.c_str())) {
            for (size_t k = 0; k < names->size(); ++k) {
                const Json& name = (*names)[k];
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
