#include "platform/prefs/SqlitePrefsBackend.h"

#include <sqlite3.h>

#include <cstdio>

#include "platform/io/Files.h"

namespace kl {
namespace {

// Stored kinds; the column keeps the type explicit so a float 3.0 never reads back as an int.
enum class Kind : int { Int = 0, Float = 1, String = 2 };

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
    std::unique_ptr<SqlitePrefsBackend> self(new SqlitePrefsBackend(path));
    int rc = sqlite3_open_v2(path.c_str(), &self->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        attempt.Fail(self->db_, rc, "cannot open the database");
        return nullptr;
    }
    sqlite3_extended_result_codes(self->db_, 1);
    sqlite3_busy_timeout(self->db_, 250);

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
        !prepare(kRemove, &self->remove_) || !prepare(kRemoveAll, &self->removeAll_))
        return nullptr;

    sqlite3_stmt* select = nullptr;
    if (!prepare(kSelectAll, &select)) return nullptr;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
        const auto* keyText = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
        if (!keyText) continue;
        std::string key(keyText, static_cast<size_t>(sqlite3_column_bytes(select, 0)));
        const int kind = sqlite3_column_int(select, 1);
        const int type = sqlite3_column_type(select, 2);
        if (kind == static_cast<int>(Kind::Int) && type == SQLITE_INTEGER) {
            self->loaded_.emplace(std::move(key), static_cast<int32_t>(sqlite3_column_int(select, 2)));
        } else if (kind == static_cast<int>(Kind::Float) &&
                   (type == SQLITE_FLOAT || type == SQLITE_INTEGER)) {
            self->loaded_.emplace(std::move(key), static_cast<float>(sqlite3_column_double(select, 2)));
        } else if (kind == static_cast<int>(Kind::String) && type == SQLITE_TEXT) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, 2));
            self->loaded_.emplace(std::move(key),
                                  std::string(text, static_cast<size_t>(sqlite3_column_bytes(select, 2))));
        }
        // Anything else was not written by this store; it is skipped and stays untouched in the file.
    }
    sqlite3_finalize(select);
    if (rc != SQLITE_DONE) {
        attempt.Fail(self->db_, rc, "cannot read the entries");
        return nullptr;
    }
    return self;
}

std::unique_ptr<SqlitePrefsBackend> SqlitePrefsBackend::Open(const std::string& path, std::string& error,
                                                             std::string& notice) {
    Attempt first;
    if (auto backend = TryOpen(path, first)) return backend;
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
    sqlite3_finalize(upsert_);
    sqlite3_finalize(remove_);
    sqlite3_finalize(removeAll_);
    sqlite3_close(db_);
}

std::map<std::string, PrefsValue, std::less<>> SqlitePrefsBackend::LoadAll() {
    return std::move(loaded_);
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
    sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (const auto* i = std::get_if<int32_t>(&value)) {
        sqlite3_bind_int(upsert_, 2, static_cast<int>(Kind::Int));
        sqlite3_bind_int(upsert_, 3, *i);
    } else if (const auto* f = std::get_if<float>(&value)) {
        sqlite3_bind_int(upsert_, 2, static_cast<int>(Kind::Float));
        sqlite3_bind_double(upsert_, 3, *f);
    } else {
        const auto& s = std::get<std::string>(value);
        sqlite3_bind_int(upsert_, 2, static_cast<int>(Kind::String));
        sqlite3_bind_text(upsert_, 3, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
    }
    return Step(upsert_, error);
}

bool SqlitePrefsBackend::Remove(std::string_view key, std::string& error) {
    sqlite3_bind_text(remove_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    return Step(remove_, error);
}

bool SqlitePrefsBackend::RemoveAll(std::string& error) {
    return Step(removeAll_, error);
}

bool SqlitePrefsBackend::Flush(std::string& error) {
    int logFrames = 0, checkpointed = 0;
    const int rc =
        sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &checkpointed);
    if (rc == SQLITE_OK || rc == SQLITE_BUSY) return true;
    error = path_ + ": " + sqlite3_errmsg(db_);
    return false;
}

}  // namespace kl
