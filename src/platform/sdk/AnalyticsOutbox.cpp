/*
 * Keeps analytics events as JSON rows in an SQLite database until a caller takes them with
 * `Oldest` and deletes them with `Remove`. `Open` goes through `Setup`, which checks the file,
 * creates the tables and loads the counters, and it falls back to a fresh file or to memory when
 * that fails. The row count and the dropped total are mirrored in members, which change only after
 * the database has accepted the write, so a failed call leaves both sides in step. Failures are
 * reported as text in an `error` argument, prefixed with the path.
 */
#include "platform/sdk/AnalyticsOutbox.h"

#include <sqlite3.h>

#include <cstdio>

#include "platform/crypto/Cipher.h"
#include "platform/io/Files.h"
#include "platform/prefs/SqliteMemory.h"

namespace kl {

namespace {

// AUTOINCREMENT keeps SQLite from reusing a sequence number after its row is deleted, which
// `Oldest` relies on for unique event ids. `meta` holds the install id, the session number and the
// dropped total as text.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS events (seq INTEGER PRIMARY KEY AUTOINCREMENT, event TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);";

// Statements are prepared for one call and always finalised.
class Statement {
public:
    // A failed prepare leaves the statement null, so callers test it before binding or stepping.
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
    ~Statement() { sqlite3_finalize(s_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return s_ != nullptr; }
    sqlite3_stmt* get() const { return s_; }

private:
    sqlite3_stmt* s_ = nullptr;
};

bool IsDamage(int code) {
    // Extended codes carry the primary code in their low byte: SQLITE_CORRUPT_VTAB is 267, and 267
    // & 0xff = 11, which is SQLITE_CORRUPT. A busy or full database is not in the list, so its
    // file is left where it is.
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT ||
           primary == SQLITE_ERROR;
}

std::string HexId() {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : crypto::RandomBytes(8)) {
        // The high four bits come first: byte 0xa7 gives "a7", and eight bytes give 16 digits.
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// A transaction that rolls back unless committed.
class Transaction {
public:
    explicit Transaction(sqlite3* db) : db_(db) {
        // IMMEDIATE takes the write lock at once, so a competing writer shows up here and not
        // halfway through the work.
        open_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~Transaction() {
        // SQLite rolls back by itself after some errors; autocommit is then on again and a second
        // ROLLBACK would fail.
        if (open_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool Began() const { return open_; }
    bool Commit() {
        if (!open_) return false;
        // A failed COMMIT leaves `open_` set, so the destructor still rolls back.
        open_ = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK;
        return !open_;
    }

private:
    sqlite3* db_;
    bool open_ = false;
};

}  // namespace

AnalyticsOutbox::~AnalyticsOutbox() {
    // Closing a null handle does nothing, while a failed open can still leave a handle that has to
    // be closed.
    sqlite3_close(db_);
}

bool AnalyticsOutbox::Exec(const char* sql, std::string& error) {
    char* msg = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) error = path_ + ": " + (msg ? msg : sqlite3_errstr(rc));
    // SQLite allocated the message, so SQLite must free it; null is allowed.
    sqlite3_free(msg);
    return rc == SQLITE_OK;
}

// A missing key and a failed query both give an empty string, which `Setup` reads as zero or as no
// install id yet.
std::string AnalyticsOutbox::Meta(const char* key) const {
    Statement s(db_, "SELECT value FROM meta WHERE key = ?1");
    if (!s) return {};
    sqlite3_bind_text(s.get(), 1, key, -1, SQLITE_STATIC);
    if (sqlite3_step(s.get()) != SQLITE_ROW) return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
    return text ? text : "";
}

// Inserts or overwrites in a single statement. It joins the caller's transaction if one is open
// and otherwise commits on its own.
bool AnalyticsOutbox::SetMeta(const char* key, const std::string& value, std::string& error) {
    Statement s(db_,
                "INSERT INTO meta (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = "
                "excluded.value");
    if (s) {
        sqlite3_bind_text(s.get(), 1, key, -1, SQLITE_STATIC);
        sqlite3_bind_text(s.get(), 2, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
        if (sqlite3_step(s.get()) == SQLITE_DONE) return true;
    }
    error = path_ + ": " + sqlite3_errmsg(db_);
    return false;
}

// Brings a newly opened connection into use. A writable one is checked, given its tables and
// started on a new session; a read-only one just loads the stored values and writes nothing.
bool AnalyticsOutbox::Setup(bool writable, std::string& error) {
    sqlite3_extended_result_codes(db_, 1);
    // Waits up to 250 ms for another connection's lock before reporting the database as busy.
    sqlite3_busy_timeout(db_, 250);
    if (writable) {
        // Checked now, so damage shows here rather than at some later record.
        {
            Statement check(db_, "PRAGMA quick_check");
            // The check gives "ok" as its first row, or a description of a problem. If it could
            // not be prepared, the connection's error code stands in for the step result.
            const int rc = check ? sqlite3_step(check.get()) : sqlite3_errcode(db_);
            const auto* verdict = rc == SQLITE_ROW ? sqlite3_column_text(check.get(), 0) : nullptr;
            if (!verdict || std::string(reinterpret_cast<const char*>(verdict)) != "ok") {
                // A verdict other than "ok" is damage in itself; without a verdict the error code
                // decides, so a mere lock does not condemn the file.
                damaged_ = verdict != nullptr || IsDamage(rc);
                error =
                    path_ + ": " + (verdict ? reinterpret_cast<const char*>(verdict) : sqlite3_errmsg(db_));
                return false;
            }
        }
        // With write-ahead logging, NORMAL syncs less often: a power cut may lose the latest
        // commits but does not corrupt the database.
        if (!Exec("PRAGMA journal_mode=WAL", error) || !Exec("PRAGMA synchronous=NORMAL", error) ||
            !Exec(kSchema, error))
            return false;
    }
    // Rows are counted once here; afterwards `count_` is kept up to date by the methods that add
    // or delete them.
    Statement count(db_, "SELECT COUNT(*) FROM events");
    if (!count || sqlite3_step(count.get()) != SQLITE_ROW) {
        error = path_ + ": " + sqlite3_errmsg(db_);
        return false;
    }
    count_ = static_cast<size_t>(sqlite3_column_int64(count.get(), 0));
    dropped_ = std::atoll(Meta("dropped").c_str());
    installId_ = Meta("install");
    session_ = std::atoll(Meta("session").c_str());
    if (!writable) return true;
    // Install id and session number are stored together or not at all. A new database has no
    // session, which reads as 0, so its first session is 1; a stored 4 makes this one 5.
    Transaction t(db_);
    if (installId_.empty()) installId_ = HexId();
    ++session_;
    if (!t.Began() || !SetMeta("install", installId_, error) ||
        !SetMeta("session", std::to_string(session_), error))
        return false;
    if (!t.Commit()) {
        error = path_ + ": " + sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

std::unique_ptr<AnalyticsOutbox> AnalyticsOutbox::OpenInMemory() {
    sqlite_memory::Install();
    std::unique_ptr<AnalyticsOutbox> self(new AnalyticsOutbox());
    self->path_ = ":memory:";
    self->inMemory_ = true;
    std::string error;
    sqlite3_open_v2(":memory:", &self->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    self->Setup(true, error);  // an in-memory database only fails without memory, and then says so later
    return self;
}

// Always ends with an outbox: the file itself, a fresh file after moving a damaged one aside, or
// one in memory. `notice` is set only in the last two cases, to tell the caller what happened.
std::unique_ptr<AnalyticsOutbox> AnalyticsOutbox::Open(const std::string& path, std::string& notice) {
    sqlite_memory::Install();
    bool damaged = false;
    const auto attempt = [&](std::string& error) -> std::unique_ptr<AnalyticsOutbox> {
        std::unique_ptr<AnalyticsOutbox> self(new AnalyticsOutbox());
        self->path_ = path;
        files::CreatePrivate(path, error);  // SQLite would make it world-readable; a refusal shows below
        error.clear();
        const int rc =
            sqlite3_open_v2(path.c_str(), &self->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) {
            error = path + ": " + (self->db_ ? sqlite3_errmsg(self->db_) : sqlite3_errstr(rc));
            return nullptr;
        }
        // SQLite may open a write-protected file read-only even when asked for read and write, so
        // a successful open does not yet prove that events can be stored.
        if (sqlite3_db_readonly(self->db_, "main") == 1) {
            error = path + ": the file is write-protected";
            return nullptr;
        }
        if (!self->Setup(true, error)) {
            // The error code has to be read while `self` still holds the connection; returning
            // null closes it.
            damaged = self->damaged_ || IsDamage(sqlite3_extended_errcode(self->db_));
            return nullptr;
        }
        return self;
    };
    std::string error;
    if (auto outbox = attempt(error)) return outbox;
    if (damaged && files::Exists(path)) {
        // Keep the damaged file (with its journal) for inspection; start a fresh outbox.
        std::string moveError;
        // The failed attempt has already closed its connection, so no handle of this outbox is
        // open on the file while it moves. The side files take the same new name, because SQLite
        // finds a database's log by name and the fresh file must not meet the old one.
        if (const auto aside = files::MoveAside(path, moveError)) {
            for (const char* suffix : {"-wal", "-shm"})
                if (files::Exists(path + suffix))
                    std::rename((path + suffix).c_str(), (*aside + suffix).c_str());
            // A separate text keeps the first error for the notice; it is replaced only when the
            // fresh file fails too.
            std::string second;
            if (auto outbox = attempt(second)) {
                notice = "the analytics outbox " + path + " is damaged (" + error + "); kept it as " +
                         *aside + " and started a fresh one";
                return outbox;
            }
            error = second;
        } else {
            error += "; " + moveError;
        }
    }
    notice =
        "the analytics outbox cannot be used (" + error + "); events are kept in memory for this session";
    return OpenInMemory();
}

std::unique_ptr<AnalyticsOutbox> AnalyticsOutbox::OpenForReading(const std::string& path,
                                                                 std::string& error) {
    sqlite_memory::Install();
    // A read-only open does not create a file, and this check gives a missing one a clearer
    // message than SQLite's.
    if (!files::Exists(path)) {
        error = "no analytics outbox at " + path;
        return nullptr;
    }
    std::unique_ptr<AnalyticsOutbox> self(new AnalyticsOutbox());
    self->path_ = path;
    self->readOnly_ = true;
    const int rc = sqlite3_open_v2(path.c_str(), &self->db_, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK || !self->Setup(false, error)) {
        // `Setup` describes its own failures; a failed open has left no text yet.
        if (error.empty()) error = path + ": " + sqlite3_errstr(rc);
        return nullptr;
    }
    return self;
}

// Adds one event and, when the outbox is over capacity, deletes the oldest ones in the same
// transaction, so an event is never stored without the trimming and the dropped total that belong
// to it.
bool AnalyticsOutbox::Record(const nlohmann::ordered_json& event, std::string& error) {
    if (readOnly_) {
        error = path_ + " is open for reading only";
        return false;
    }
    // Invalid UTF-8 in a value is replaced rather than losing the whole event.
    const std::string text = event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Declared before the statements, so these are finalised before a rollback runs.
    Transaction t(db_);
    Statement insert(db_, "INSERT INTO events (event) VALUES (?1)");
    if (!t.Began() || !insert) {
        error = path_ + ": " + sqlite3_errmsg(db_);
        return false;
    }
    sqlite3_bind_text(insert.get(), 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    if (sqlite3_step(insert.get()) != SQLITE_DONE) {
        error = path_ + ": " + sqlite3_errmsg(db_);
        return false;
    }
    // Worked on as copies, so an early return leaves the members as they were. With a capacity of
    // 1000 and 1000 rows, the count becomes 1001, one row is deleted and `dropped` rises by 1. A
    // file that already held 1200 rows has a surplus of 201 and is cut to 1000 at once.
    size_t count = count_ + 1;
    int64_t dropped = dropped_;
    if (count > capacity_) {
        const auto surplus = static_cast<int64_t>(count - capacity_);
        Statement drop(db_, "DELETE FROM events WHERE seq IN (SELECT seq FROM events ORDER BY seq LIMIT ?1)");
        if (drop) sqlite3_bind_int64(drop.get(), 1, surplus);
        if (!drop || sqlite3_step(drop.get()) != SQLITE_DONE) {
            error = path_ + ": " + sqlite3_errmsg(db_);
            return false;
        }
        // Must be read before `SetMeta`, whose own statement would replace the number of changes.
        const auto removed = static_cast<int64_t>(sqlite3_changes(db_));
        count -= static_cast<size_t>(removed);
        dropped += removed;
        if (!SetMeta("dropped", std::to_string(dropped), error)) return false;
    }
    if (!t.Commit()) {
        error = path_ + ": " + sqlite3_errmsg(db_);
        return false;
    }
    count_ = count;
    dropped_ = dropped;
    return true;
}

// Reads without deleting: the same events come back until their sequences are passed to `Remove`.
// A failed query gives an empty list, just like an empty outbox.
std::vector<OutboxEvent> AnalyticsOutbox::Oldest(size_t count) const {
    std::vector<OutboxEvent> out;
    Statement select(db_, "SELECT seq, event FROM events ORDER BY seq LIMIT ?1");
    if (!select) return out;
    // SQLite takes a negative LIMIT as no limit, so a count too large for the signed type is
    // clamped and not left to wrap.
    sqlite3_bind_int64(select.get(), 1, count > INT64_MAX ? INT64_MAX : static_cast<int64_t>(count));
    while (sqlite3_step(select.get()) == SQLITE_ROW) {
        OutboxEvent e;
        e.sequence = sqlite3_column_int64(select.get(), 0);
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 1));
        // Parsing with exceptions off gives a discarded value for bad JSON, which fails the object
        // test below.
        auto parsed = nlohmann::ordered_json::parse(text ? text : "", nullptr, false);
        // A row not written by this outbox is passed on as it is, under "unreadable".
        if (!parsed.is_object()) parsed = nlohmann::ordered_json{{"unreadable", text ? text : ""}};
        // The id comes from the install id and the row, so row 42 ends in "-42" on every read and
        // a receiver can recognise a repeat. It is put first, and an "eventId" within the stored
        // event is skipped so that it cannot replace this one.
        e.event["eventId"] = installId_ + "-" + std::to_string(e.sequence);
        for (auto it = parsed.begin(); it != parsed.end(); ++it)
            if (it.key() != "eventId") e.event[it.key()] = std::move(it.value());
        out.push_back(std::move(e));
    }
    return out;
}

// Deletes all the given rows or, on an error, none of them.
bool AnalyticsOutbox::Remove(const std::vector<int64_t>& sequences, std::string& error) {
    if (readOnly_) {
        error = path_ + " is open for reading only";
        return false;
    }
    Transaction t(db_);
    Statement remove(db_, "DELETE FROM events WHERE seq = ?1");
    if (!t.Began() || !remove) {
        error = path_ + ": " + sqlite3_errmsg(db_);
        return false;
    }
    size_t removed = 0;
    for (int64_t seq : sequences) {
        sqlite3_bind_int64(remove.get(), 1, seq);
        if (sqlite3_step(remove.get()) != SQLITE_DONE) {
            error = path_ + ": " + sqlite3_errmsg(db_);
            return false;
        }
        // Counts rows actually deleted: for 5, 5, 9 with no row 9 the changes are 1, 0 and 0, so
        // repeated or unknown sequences do not lower the count.
        removed += static_cast<size_t>(sqlite3_changes(db_));
        // A stepped statement must be reset before it can take the next sequence.
        sqlite3_reset(remove.get());
    }
    if (!t.Commit()) {
        error = path_ + ": " + sqlite3_errmsg(db_);
        return false;
    }
    // The clamp keeps the unsigned count from wrapping below zero.
    count_ -= std::min(count_, removed);
    return true;
}

// Adds losses that happened outside `Record` to the same total. The single statement commits by
// itself, and the member follows only once it is stored.
bool AnalyticsOutbox::AddDropped(int64_t events, std::string& error) {
    if (readOnly_) {
        error = path_ + " is open for reading only";
        return false;
    }
    if (!SetMeta("dropped", std::to_string(dropped_ + events), error)) return false;
    dropped_ += events;
    return true;
}

// Cleared events are not added to the dropped total. The install id and session stay, and sequence
// numbers carry on from where they were, so old event ids do not come back.
bool AnalyticsOutbox::Clear(std::string& error) {
    if (readOnly_) {
        error = path_ + " is open for reading only";
        return false;
    }
    if (!Exec("DELETE FROM events", error)) return false;
    count_ = 0;
    return true;
}

}  // namespace kl
