#pragma once
/// The preference store: the game's persistent key/value store of ints, floats and strings.
///
/// Reads come from an in-memory copy; every Set/Delete is written through to the backend and is
/// durable when it returns (inside a `Batch`: when the batch commits). An absent key, or a key
/// holding another type, reads as the default. Main thread only. The store opens itself on first use
/// (`prefs.db` in the data directory); tests pick a backend with `UseBackend` / `UseMemory` first.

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
    /// back for the rest of the session. A read-only store said so once when it opened and
    /// returns false without logging again.
    static bool SetInt(std::string_view key, int value);
    static bool SetFloat(std::string_view key, float value);
    static bool SetString(std::string_view key, std::string_view value);

    static bool HasKey(std::string_view key);
    static bool DeleteKey(std::string_view key);
    static bool DeleteAll();
    /// Every Set is already committed; this folds the journal into the main file.
    static bool Save();

    /// Changes that belong together: every Set and Delete made while a batch is alive commits in
    /// one transaction when the outermost batch ends, so a kill in between keeps none of them.
    /// A failed change inside makes the whole batch fail (the values still read back this
    /// session). Batches nest; inner ones join the outermost.
    class Batch {
    public:
        Batch();
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        /// Ends this batch early; true when everything in it is durable (for an inner batch: so far).
        bool Commit();

    private:
        bool open_ = true;
    };

    /// Opens `prefs.db` in the data directory. A damaged database is kept aside and a fresh one
    /// started; one that can only be read is used read-only (a warning says nothing will be
    /// saved); if none can be opened the store runs in memory for this session. All are logged.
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
    /// Runs one backend change, inside the open batch if there is one.
    template <typename Change>
    static bool Apply(const char* what, std::string_view key, Change&& change);
};

}  // namespace kl
