/*
 * Keeps the preferences in a table in memory, filled from a backend when the store opens: reads
 * are answered from the table, and changes go to both. The first call that needs the store opens
 * it, falling back to memory alone when the data directory or database cannot be had. A change the
 * backend refuses still holds in the table for the session, and the caller gets false. Nested
 * batches share one transaction, which the outermost commits; one failure rolls it back and keeps
 * the rest of that batch from the backend.
 */
#include "platform/prefs/Prefs.h"

#include <unordered_map>
#include <vector>

#include "platform/core/Application.h"
#include "platform/core/Log.h"
#include "platform/prefs/SqlitePrefsBackend.h"

namespace kl {
namespace {

// The is_transparent mark, together with std::equal_to<>, lets find take a string_view without
// building a std::string; the lookup needs both.
struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
};

using Values = std::unordered_map<std::string, PrefsValue, KeyHash, std::equal_to<>>;

// Entries made ahead when the store opens, so that a key stored for the first time in play (the
// first chest key ever) takes a kept entry instead of allocating one; deleted entries go back.
constexpr size_t kSpareEntries = 64;
// Characters reserved in the key of each entry made ahead; a longer key still allocates when it is
// assigned.
constexpr size_t kSpareKeyRoom = 64;

// A null backend means the store is closed. The spares are map nodes that belong to no table until
// Write inserts them.
struct Store {
    std::unique_ptr<PrefsBackend> backend;
    Values values;
    std::vector<Values::node_type> spare;
    int batchDepth = 0;
    bool batchFailed = false;  // the open batch will not commit; later changes stay in memory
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

// Gives null for a missing key and also for a value of another type, so GetInt on a key stored as
// a float returns the default.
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

// Runs one change against the backend. Inside a batch, true means only that the change joined the
// transaction; the outermost Commit tells whether it was saved.
template <typename Change>
bool Prefs::Apply(const char* what, std::string_view key, Change&& change) {
    Store& store = Opened();
    if (store.backend->IsReadOnly()) return false;  // reported when the store opened
    // Refused without a log line, so a failed batch reports its first error and not one for each
    // later change.
    if (store.batchDepth > 0 && store.batchFailed) return false;
    std::string error;
    if (change(*store.backend, error)) return true;
    if (key.empty())
        Log::Error("preference store: could not {}: {}", what, error);
    else
        Log::Error("preference store: could not {} \"{}\": {}", what, key, error);
    if (store.batchDepth > 0) {
        // The rest of the batch must not land on its own once its first part is gone.
        store.batchFailed = true;
        store.backend->Rollback();
    }
    return false;
}

bool Prefs::Write(std::string_view key, PrefsValue value) {
    Store& store = Opened();
    auto it = store.values.find(key);
    // Equality covers the type as well: an int 1 over a stored float 1.0 is a change and is
    // written.
    if (it != store.values.end() && it->second == value) return true;  // already stored as is
    // The backend must be asked before the table is updated, because the moves below empty
    // `value`.
    const bool durable =
        Apply("save", key, [&](PrefsBackend& b, std::string& e) { return b.Put(key, value, e); });
    if (it != store.values.end()) {
        it->second = std::move(value);
    } else if (!store.spare.empty()) {
        Values::node_type entry = std::move(store.spare.back());
        store.spare.pop_back();
        // A node's key can be changed only while the node is outside a map. Inserting it then
        // links the same node in, with no new allocation for the entry.
        entry.key().assign(key);
        entry.mapped() = std::move(value);
        store.values.insert(std::move(entry));
    } else {
        store.values.emplace(std::string(key), std::move(value));
    }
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
    // The entry leaves the table before the backend is asked, so the key is gone for this session
    // even if the delete fails there. Extracting keeps the node's memory for a later new key.
    if (store.spare.size() < kSpareEntries)
        store.spare.push_back(store.values.extract(it));
    else
        store.values.erase(it);
    return Apply("delete", key, [&](PrefsBackend& b, std::string& e) { return b.Remove(key, e); });
}

bool Prefs::DeleteAll() {
    Store& store = Opened();
    // Unlike DeleteKey, this frees the entries and leaves the spares as they were.
    store.values.clear();
    return Apply("delete every key", {}, [](PrefsBackend& b, std::string& e) { return b.RemoveAll(e); });
}

Prefs::Batch::Batch() {
    Store& store = Opened();
    // Only the step from depth 0 to 1 starts a transaction. The depth rises even when the store is
    // read-only or Begin fails, so that Commit's countdown still matches.
    if (store.batchDepth++ > 0) return;
    store.batchFailed = false;
    if (store.backend->IsReadOnly()) return;
    std::string error;
    if (store.backend->Begin(error)) return;
    Log::Error("preference store: could not start a transaction: {}", error);
    store.batchFailed = true;
}

// Does nothing more after an explicit Commit, which clears open_. The result is dropped here, so a
// caller who needs it must call Commit itself.
Prefs::Batch::~Batch() {
    Commit();
}

bool Prefs::Batch::Commit() {
    // Uses State and not Opened, so that a batch ending after Close does not open the store again.
    Store& store = State();
    if (!open_) return !store.batchFailed;
    open_ = false;
    if (store.batchDepth == 0) return false;  // the store was closed under the batch
    // An inner batch can only say that nothing has failed so far; its changes are saved when the
    // outermost one commits.
    if (--store.batchDepth > 0) return !store.batchFailed;
    if (!store.backend || store.backend->IsReadOnly()) return false;
    if (store.batchFailed) return false;  // rolled back when it failed
    std::string error;
    if (store.backend->Commit(error)) return true;
    Log::Error("preference store: could not save a batch of changes: {}", error);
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
    if (!notice.empty() && backend && backend->IsReadOnly())
        Log::Warning("preference store: {}", notice);
    else if (!notice.empty())
        Log::Error("preference store: {}", notice);
    if (!backend) {
        Log::Error("preference store: {}; settings and progress of this session will not be kept", error);
        UseMemory();
        return;
    }
    UseBackend(std::move(backend));
}

// Replaces the whole state: values of the former backend are dropped, and a batch still open finds
// depth 0 and its Commit returns false. A null backend leaves the store closed.
void Prefs::UseBackend(std::unique_ptr<PrefsBackend> backend) {
    Store& store = State();
    store.values.clear();
    store.batchDepth = 0;
    store.batchFailed = false;
    store.backend = std::move(backend);
    if (!store.backend) return;
    for (auto& [key, value] : store.backend->LoadAll()) store.values.emplace(key, std::move(value));
    // Room for the spares' keys in the table too, so that taking them never rehashes it.
    store.values.reserve(store.values.size() + kSpareEntries);
    // A node can be had only by extracting it from a map, so each spare is made in this scratch
    // table. It is empty again after each extract, so like keys never collide.
    Values making;
    store.spare.reserve(kSpareEntries);
    // Spares left from an earlier opening count, so this only tops the list up to 64.
    while (store.spare.size() < kSpareEntries) {
        std::string key;
        key.reserve(kSpareKeyRoom);
        making.emplace(std::move(key), PrefsValue{});
        store.spare.push_back(making.extract(making.begin()));
    }
}

void Prefs::UseMemory() {
    UseBackend(std::make_unique<MemoryPrefsBackend>());
}

// The spares stay for the next opening. A later Get or Set opens the store again through Opened.
void Prefs::Close() {
    Store& store = State();
    store.backend.reset();  // an open transaction ends with the connection, unsaved
    store.values.clear();
    store.batchDepth = 0;
    store.batchFailed = false;
}

// Asking does not open the store, unlike the calls that go through Opened.
bool Prefs::IsOpen() {
    return State().backend != nullptr;
}
// Null while the store is closed. The store keeps ownership, so the pointer must not be used after
// Close or UseBackend.
PrefsBackend* Prefs::Backend() {
    return State().backend.get();
}

}  // namespace kl
