#include "platform/prefs/SqlitePrefsBackend.h"

#include <sqlite3.h>

#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

#include "platform/core/Application.h"
#include "platform/core/Log.h"
#include "platform/io/Files.h"
#include "platform/prefs/SqliteMemory.h"

namespace kl {
namespace {

// Stored kinds; the column keeps the type explicit so a float 3.0 never reads back as an int.
enum class ValueKind : int { Int = 0, Float = 1, String = 2 };

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)";
constexpr const char* kUpsert =
    "INSERT INTO prefs (key, kind, value) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value";
constexpr const char* kRemove = "DELETE FROM prefs WHERE key = ?1";
constexpr const char* kRemoveAll = "DELETE FROM prefs";
constexpr const char* kSelectAll = "SELECT key, kind, value FROM prefs";

bool IsDamage(int code) {
    const int primary = code & 0xff;
    // SQLITE_ERROR on our own fixed statements means a foreign or broken schema.
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT ||
           primary == SQLITE_ERROR;
}

// The file or its directory refuses writing; reading may still work.
bool IsNotWritable(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM;
}

// An integer written by another program may not fit an int; it reads as the nearest one.
int32_t ToInt32(const std::string& key, sqlite3_int64 stored) {
    constexpr sqlite3_int64 lowest = std::numeric_limits<int32_t>::min();
    constexpr sqlite3_int64 highest = std::numeric_limits<int32_t>::max();
    if (stored >= lowest && stored <= highest) return static_cast<int32_t>(stored);
    const auto clamped = static_cast<int32_t>(stored < lowest ? lowest : highest);
    Log::Warning("preference store: \"{}\" holds {}, outside the int range; it reads as {}", key, stored,
                 clamped);
    return clamped;
}

}  // namespace

struct SqlitePrefsBackend::Attempt {
    int code = SQLITE_OK;
    std::string message;
    bool Fail(sqlite3* db, int rc, const std::string& what) {
        code = rc;
        message = what + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        return false;
    }
};

std::unique_ptr<SqlitePrefsBackend> SqlitePrefsBackend::TryOpen(const std::string& path, Attempt& attempt) {
    sqlite_memory::Install();
    std::unique_ptr<SqlitePrefsBackend> self(new SqlitePrefsBackend(path));
    // SQLite would make the file (and its journal, which copies the file's mode) world-readable.
    std::string ignored;
    files::CreatePrivate(path, ignored);  // a directory that refuses shows in the open below
    int rc = sqlite3_open_v2(path.c_str(), &self->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        attempt.Fail(self->db_, rc, "cannot open the database");
        return nullptr;
    }
    sqlite3_extended_result_codes(self->db_, 1);
    sqlite3_busy_timeout(self->db_, 250);
    // SQLite quietly opens a write-protected file read-only; this store then says so instead.
    if (sqlite3_db_readonly(self->db_, "main") == 1) {
        attempt.code = SQLITE_READONLY;
        attempt.message = "the file is write-protected";
        return nullptr;
    }

    auto exec = [&](const char* sql, const char* what) {
        char* msg = nullptr;
        const int code = sqlite3_exec(self->db_, sql, nullptr, nullptr, &msg);
        if (code != SQLITE_OK) {
            attempt.code = code;
            attempt.message = std::string(what) + ": " + (msg ? msg : sqlite3_errstr(code));
        }
        sqlite3_free(msg);
        return code == SQLITE_OK;
    };
    auto prepare = [&](const char* sql, sqlite3_stmt** out) {
        const int code = sqlite3_prepare_v3(self->db_, sql, -1, SQLITE_PREPARE_PERSISTENT, out, nullptr);
        return code == SQLITE_OK || attempt.Fail(self->db_, code, "cannot prepare a statement");
    };

    // quick_check walks every page, so a damaged file is found now rather than at some later write.
    sqlite3_stmt* check = nullptr;
    // One game process owns the store: the exclusive lock spares every commit its lock and
    // shared-memory round trips (a write takes a third of the time), and set before WAL it keeps
    // the journal index in process memory.
    if (!exec("PRAGMA locking_mode=EXCLUSIVE", "cannot set the locking mode") ||
        !exec("PRAGMA journal_mode=WAL", "cannot switch to the WAL journal") ||
        !exec("PRAGMA synchronous=NORMAL", "cannot set synchronous=NORMAL") ||
        !prepare("PRAGMA quick_check", &check))
        return nullptr;
    rc = sqlite3_step(check);
    const std::string verdict =
        rc == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(check, 0)) : std::string();
    sqlite3_finalize(check);
    if (rc != SQLITE_ROW) {
        attempt.Fail(self->db_, rc, "integrity check failed");
        return nullptr;
    }
    if (verdict != "ok") {
        attempt.code = SQLITE_CORRUPT;
        attempt.message = "integrity check: " + verdict;
        return nullptr;
    }
    if (!exec(kSchema, "cannot create the table") || !prepare(kUpsert, &self->upsert_) ||
        !prepare(kRemove, &self->remove_) || !prepare(kRemoveAll, &self->removeAll_) ||
        !prepare("BEGIN IMMEDIATE", &self->begin_) || !prepare("COMMIT", &self->commit_) ||
        !prepare("ROLLBACK", &self->rollback_) || !self->LoadEntries(attempt))
        return nullptr;
    return self;
}

std::unique_ptr<SqlitePrefsBackend> SqlitePrefsBackend::ReadThroughCopy(const std::string& path,
                                                                        Attempt& attempt) {
    // SQLite cannot read a WAL database in place without making files beside it, which a
    // read-only directory refuses; a private copy (with its journal, where the newest committed
    // values may still be) is opened instead and dropped once its entries are read.
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string scratch =
        (fs::temp_directory_path(ec) / (Application::Identifier() + "-prefs-XXXXXX")).string();
    if (ec || !::mkdtemp(scratch.data())) {
        attempt.code = SQLITE_CANTOPEN;
        attempt.message = "cannot make a private copy to read: " + (ec ? ec.message() : std::strerror(errno));
        return nullptr;
    }
    const std::string copy = scratch + "/" + fs::path(path).filename().string();
    for (const char* suffix : {"", "-wal"}) {
        const std::string from = path + suffix;
        if (*suffix && !files::Exists(from)) continue;
        if (fs::copy_file(from, copy + suffix, ec))
            fs::permissions(copy + suffix, fs::perms::owner_read | fs::perms::owner_write, ec);
        if (ec) break;
    }
    std::unique_ptr<SqlitePrefsBackend> self;
    if (ec) {
        attempt.code = SQLITE_CANTOPEN;
        attempt.message = "cannot make a private copy to read: " + ec.message();
    } else if ((self = TryOpen(copy, attempt))) {
        self->Detach(path);
    }
    fs::remove_all(scratch, ec);
    return self;
}

void SqlitePrefsBackend::Detach(const std::string& path) {
    for (sqlite3_stmt** statement : {&upsert_, &remove_, &removeAll_, &begin_, &commit_, &rollback_}) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
    sqlite3_close(db_);
    db_ = nullptr;
    path_ = path;
    readOnly_ = true;
}

bool SqlitePrefsBackend::LoadEntries(Attempt& attempt) {
    sqlite3_stmt* select = nullptr;
    if (const int rc = sqlite3_prepare_v2(db_, kSelectAll, -1, &select, nullptr); rc != SQLITE_OK)
        return attempt.Fail(db_, rc, "cannot prepare a statement");
    int rc;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
        const auto* keyText = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
        if (!keyText) continue;
        std::string key(keyText, static_cast<size_t>(sqlite3_column_bytes(select, 0)));
        const sqlite3_int64 kind = sqlite3_column_int64(select, 1);
        const int type = sqlite3_column_type(select, 2);
        if (kind == static_cast<int>(ValueKind::Int) && type == SQLITE_INTEGER) {
            const int32_t value = ToInt32(key, sqlite3_column_int64(select, 2));
            loaded_.emplace(std::move(key), value);
        } else if (kind == static_cast<int>(ValueKind::Float) &&
                   (type == SQLITE_FLOAT || type == SQLITE_INTEGER)) {
            loaded_.emplace(std::move(key), static_cast<float>(sqlite3_column_double(select, 2)));
        } else if (kind == static_cast<int>(ValueKind::String) && type == SQLITE_TEXT) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, 2));
            loaded_.emplace(std::move(key),
                            std::string(text, static_cast<size_t>(sqlite3_column_bytes(select, 2))));
        }
        // Anything else was not written by this store; it is skipped and stays untouched in the file.
    }
    sqlite3_finalize(select);
    return rc == SQLITE_DONE || attempt.Fail(db_, rc, "cannot read the entries");
}

std::unique_ptr<SqlitePrefsBackend> SqlitePrefsBackend::Open(const std::string& path, std::string& error,
                                                             std::string& notice) {
    Attempt first;
    if (auto backend = TryOpen(path, first)) return backend;
    if (IsNotWritable(first.code) && files::Exists(path)) {
        // Progress the player has is still worth playing with, even if it cannot grow this session.
        Attempt reading;
        if (auto backend = ReadThroughCopy(path, reading)) {
            notice = "the preference database " + path + " cannot be written (" + first.message +
                     "); the stored settings and progress are used, but nothing will be saved this session";
            return backend;
        }
        error = path + ": " + first.message + "; reading it failed too: " + reading.message;
        return nullptr;
    }
    if (!IsDamage(first.code) || !files::Exists(path)) {
        error = path + ": " + first.message;
        return nullptr;
    }

    // Keep the damaged file (and its journal, which belongs to it) for inspection or recovery.
    std::string moveError;
    const auto aside = files::MoveAside(path, moveError);
    if (!aside) {
        error = path + ": " + first.message + "; " + moveError;
        return nullptr;
    }
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string from = path + suffix;
        if (files::Exists(from)) std::rename(from.c_str(), (*aside + suffix).c_str());
    }
    notice = "the preference database " + path + " is damaged (" + first.message + "); kept it as " + *aside +
             " and started a fresh store";

    Attempt second;
    if (auto backend = TryOpen(path, second)) return backend;
    error = path + ": " + second.message;
    return nullptr;
}

SqlitePrefsBackend::~SqlitePrefsBackend() {
    for (sqlite3_stmt* statement : {upsert_, remove_, removeAll_, begin_, commit_, rollback_})
        sqlite3_finalize(statement);
    sqlite3_close(db_);
}

std::map<std::string, PrefsValue, std::less<>> SqlitePrefsBackend::LoadAll() {
    return std::move(loaded_);
}

bool SqlitePrefsBackend::Refuse(std::string& error) const {
    error = path_ + " is read-only";
    return false;
}

bool SqlitePrefsBackend::Step(sqlite3_stmt* statement, std::string& error) {
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (rc == SQLITE_DONE) return true;
    error = path_ + ": " + sqlite3_errmsg(db_);
    return false;
}

bool SqlitePrefsBackend::Put(std::string_view key, const PrefsValue& value, std::string& error) {
    if (readOnly_) return Refuse(error);
    sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (const auto* i = std::get_if<int32_t>(&value)) {
        sqlite3_bind_int(upsert_, 2, static_cast<int>(ValueKind::Int));
        sqlite3_bind_int(upsert_, 3, *i);
    } else if (const auto* f = std::get_if<float>(&value)) {
        sqlite3_bind_int(upsert_, 2, static_cast<int>(ValueKind::Float));
        sqlite3_bind_double(upsert_, 3, *f);
    } else {
        const auto& s = std::get<std::string>(value);
        sqlite3_bind_int(upsert_, 2, static_cast<int>(ValueKind::String));
        sqlite3_bind_text(upsert_, 3, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
    }
    return Step(upsert_, error);
}

bool SqlitePrefsBackend::Remove(std::string_view key, std::string& error) {
    if (readOnly_) return Refuse(error);
    sqlite3_bind_text(remove_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    return Step(remove_, error);
}

bool SqlitePrefsBackend::RemoveAll(std::string& error) {
    if (readOnly_) return Refuse(error);
    return Step(removeAll_, error);
}

bool SqlitePrefsBackend::Flush(std::string& error) {
    if (readOnly_) return true;  // nothing of this session is pending
    int logFrames = 0, checkpointed = 0;
    const int rc =
        sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &checkpointed);
    if (rc == SQLITE_OK || rc == SQLITE_BUSY) return true;
    error = path_ + ": " + sqlite3_errmsg(db_);
    return false;
}

bool SqlitePrefsBackend::Begin(std::string& error) {
    if (readOnly_) return Refuse(error);
    return Step(begin_, error);
}

bool SqlitePrefsBackend::Commit(std::string& error) {
    if (readOnly_) return Refuse(error);
    if (Step(commit_, error)) return true;
    Rollback();
    return false;
}

void SqlitePrefsBackend::Rollback() {
    // A failed statement may have ended the transaction already.
    if (readOnly_ || sqlite3_get_autocommit(db_)) return;
    std::string ignored;
    Step(rollback_, ignored);
}

}  // namespace kl
