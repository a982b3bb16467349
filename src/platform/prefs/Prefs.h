#pragma once
/// The preference store: the game's persistent key/value store of ints, floats and strings.
///
/// Reads come from an in-memory copy; every Set/Delete is written through to the backend and is
/// durable when it returns. An absent key, or a key holding another type, reads as the default.
/// Main thread only. The store opens itself on first use (`prefs.db` in the data directory);
/// tests pick a backend with `UseBackend` / `UseMemory` first.

#include <memory>
#include <string>
#include <string_view>

#include "platform/prefs/PrefsBackend.h"

namespace kl {

class Prefs {
public:
    static constexpr const char* kFileName = "prefs.db";

    static int GetInt(std::string_view key, int defaultValue = 0);
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);
    static std::string GetString(std::string_view key, std::string_view defaultValue = {});

    /// Each returns false (and logs) when the value could not be made durable; it still reads
    /// back for the rest of the session.
    static bool SetInt(std::string_view key, int value);
    static bool SetFloat(std::string_view key, float value);
    static bool SetString(std::string_view key, std::string_view value);

    static bool HasKey(std::string_view key);
    static bool DeleteKey(std::string_view key);
    static bool DeleteAll();
    /// Every Set is already committed; this folds the journal into the main file.
    static bool Save();

    /// Opens `prefs.db` in the data directory. A damaged database is kept aside and a fresh one
    /// started; if none can be opened the store runs in memory for this session. Both are logged.
    static void Open();
    static void UseBackend(std::unique_ptr<PrefsBackend> backend);
    static void UseMemory();
    /// Drops the backend and the in-memory copy; the next call opens the default store again.
    static void Close();
    static bool IsOpen();
    /// The backend in use, or null when closed.
    static PrefsBackend* Backend();

private:
    static bool Write(std::string_view key, PrefsValue value);
};

}  // namespace kl
