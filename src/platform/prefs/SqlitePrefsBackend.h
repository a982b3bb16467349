#pragma once
/// The preference store's database: one SQLite file (user-only permissions) in WAL mode with
/// synchronous=NORMAL, so each committed write survives the process being killed at any moment.
/// Keys and values only ever go through bound parameters of prepared statements.

#include <memory>
#include <string>

#include "platform/prefs/PrefsBackend.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kl {

class SqlitePrefsBackend final : public PrefsBackend {
public:
    /// Opens (or creates) the database at `path`. A damaged file is renamed aside, never deleted,
    /// and a fresh database is started; `notice` then tells what happened. A database that can
    /// be read but not written (read-only file or directory) is read, never changed: its entries
    /// are served, every change fails, and `notice` says so. Returns null with `error` set only when
    /// no database can be used at all (the file is left as it was).
    static std::unique_ptr<SqlitePrefsBackend> Open(const std::string& path, std::string& error,
                                                    std::string& notice);
    ~SqlitePrefsBackend() override;

    std::map<std::string, PrefsValue, std::less<>> LoadAll() override;
    bool Put(std::string_view key, const PrefsValue& value, std::string& error) override;
    bool Remove(std::string_view key, std::string& error) override;
    bool RemoveAll(std::string& error) override;
    bool Flush(std::string& error) override;
    bool Begin(std::string& error) override;
    bool Commit(std::string& error) override;
    void Rollback() override;
    bool IsReadOnly() const override { return readOnly_; }
    std::string Describe() const override { return path_; }

private:
    struct Attempt;
    explicit SqlitePrefsBackend(std::string path) : path_(std::move(path)) {}
    static std::unique_ptr<SqlitePrefsBackend> TryOpen(const std::string& path, Attempt& attempt);
    /// The entries of a database this process cannot write; the backend then refuses changes.
    static std::unique_ptr<SqlitePrefsBackend> ReadThroughCopy(const std::string& path, Attempt& attempt);
    bool LoadEntries(Attempt& attempt);
    /// Lets go of the database; the entries stay and every change is refused as for `path`.
    void Detach(const std::string& path);
    bool Step(sqlite3_stmt* statement, std::string& error);
    bool Refuse(std::string& error) const;

    std::string path_;
    bool readOnly_ = false;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* remove_ = nullptr;
    sqlite3_stmt* removeAll_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
    std::map<std::string, PrefsValue, std::less<>> loaded_;
};

}  // namespace kl
