#include "platform/prefs/Prefs.h"

#include <unordered_map>

#include "platform/core/Application.h"
#include "platform/core/Log.h"
#include "platform/prefs/SqlitePrefsBackend.h"

namespace kl {
namespace {

struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
};

struct Store {
    std::unique_ptr<PrefsBackend> backend;
    std::unordered_map<std::string, PrefsValue, KeyHash, std::equal_to<>> values;
};

Store& State() {
    static Store store;
    return store;
}

Store& Opened() {
    Store& store = State();
    if (!store.backend) Prefs::Open();
    return store;
}

template <typename T>
const T* Find(std::string_view key) {
    Store& store = Opened();
    auto it = store.values.find(key);
    return it == store.values.end() ? nullptr : std::get_if<T>(&it->second);
}

}  // namespace

int Prefs::GetInt(std::string_view key, int defaultValue) {
    const int32_t* v = Find<int32_t>(key);
    return v ? *v : defaultValue;
}

float Prefs::GetFloat(std::string_view key, float defaultValue) {
    const float* v = Find<float>(key);
    return v ? *v : defaultValue;
}

std::string Prefs::GetString(std::string_view key, std::string_view defaultValue) {
    const std::string* v = Find<std::string>(key);
    return v ? *v : std::string(defaultValue);
}

bool Prefs::SetInt(std::string_view key, int value) {
    return Write(key, PrefsValue(int32_t{value}));
}
bool Prefs::SetFloat(std::string_view key, float value) {
    return Write(key, PrefsValue(value));
}
bool Prefs::SetString(std::string_view key, std::string_view value) {
    return Write(key, PrefsValue(std::string(value)));
}

bool Prefs::Write(std::string_view key, PrefsValue value) {
    Store& store = Opened();
    auto it = store.values.find(key);
    if (it != store.values.end() && it->second == value) return true;  // already stored as is
    std::string error;
    const bool durable = store.backend->Put(key, value, error);
    if (!durable) Log::Error("preference store: could not save \"{}\": {}", key, error);
    if (it != store.values.end())
        it->second = std::move(value);
    else
        store.values.emplace(std::string(key), std::move(value));
    return durable;
}

bool Prefs::HasKey(std::string_view key) {
    Store& store = Opened();
    return store.values.find(key) != store.values.end();
}

bool Prefs::DeleteKey(std::string_view key) {
    Store& store = Opened();
    auto it = store.values.find(key);
    if (it == store.values.end()) return true;
    store.values.erase(it);
    std::string error;
    if (store.backend->Remove(key, error)) return true;
    Log::Error("preference store: could not delete \"{}\": {}", key, error);
    return false;
}

bool Prefs::DeleteAll() {
    Store& store = Opened();
    store.values.clear();
    std::string error;
    if (store.backend->RemoveAll(error)) return true;
    Log::Error("preference store: could not delete every key: {}", error);
    return false;
}

bool Prefs::Save() {
    Store& store = Opened();
    std::string error;
    if (store.backend->Flush(error)) return true;
    Log::Error("preference store: could not save: {}", error);
    return false;
}

void Prefs::Open() {
    std::string error;
    if (!Application::EnsureDataDirectory(error)) {
        Log::Error("preference store: {}; settings and progress of this session will not be kept", error);
        UseMemory();
        return;
    }
    const std::string path = Application::PersistentDataPath() + "/" + kFileName;
    std::string notice;
    auto backend = SqlitePrefsBackend::Open(path, error, notice);
    if (!notice.empty()) Log::Error("preference store: {}", notice);
    if (!backend) {
        Log::Error("preference store: {}; settings and progress of this session will not be kept", error);
        UseMemory();
        return;
    }
    UseBackend(std::move(backend));
}

void Prefs::UseBackend(std::unique_ptr<PrefsBackend> backend) {
    Store& store = State();
    store.values.clear();
    store.backend = std::move(backend);
    if (!store.backend) return;
    for (auto& [key, value] : store.backend->LoadAll()) store.values.emplace(key, std::move(value));
}

void Prefs::UseMemory() {
    UseBackend(std::make_unique<MemoryPrefsBackend>());
}

void Prefs::Close() {
    Store& store = State();
    store.backend.reset();
    store.values.clear();
}

bool Prefs::IsOpen() {
    return State().backend != nullptr;
}
PrefsBackend* Prefs::Backend() {
    return State().backend.get();
}

}  // namespace kl
