#pragma once
/// The durable outbox of analytics events: one SQLite table (`analytics.db` in the data directory,
/// user-only permissions) written as the preference store writes: WAL, synchronous=NORMAL, one
/// committed transaction per change, so a kill at any moment loses no recorded event and keeps no
/// half-removed batch. Bounded: past the capacity the oldest events are dropped (and counted).
/// A damaged file is kept aside and a fresh outbox started; if no file can be used the outbox lives
/// in memory for the session. One thread at a time (the pipeline's writer, or the main thread
/// while the writer is idle or locked out).
///
/// Each event gets an id that is never reused on this install ("<install id>-<sequence>"), so a
/// collector can recognise a batch sent again after a kill between its answer and the removal.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace kl {

struct OutboxEvent {
    int64_t sequence = 0;
    /// The recorded event with its "eventId".
    nlohmann::ordered_json event;
};

class AnalyticsOutbox {
public:
    static constexpr const char* kFileName = "analytics.db";
    static constexpr size_t kDefaultCapacity = 10000;

    /// Opens (or creates) the outbox at `path`. `notice` tells what went wrong when a damaged file
    /// was put aside or the outbox had to run in memory; never null.
    static std::unique_ptr<AnalyticsOutbox> Open(const std::string& path, std::string& notice);
    /// An outbox that keeps nothing past the session.
    static std::unique_ptr<AnalyticsOutbox> OpenInMemory();
    /// Opens an existing outbox to read it only (the makers' commands); null with `error` when there
    /// is none or it cannot be read.
    static std::unique_ptr<AnalyticsOutbox> OpenForReading(const std::string& path, std::string& error);
    ~AnalyticsOutbox();
    AnalyticsOutbox(const AnalyticsOutbox&) = delete;
    AnalyticsOutbox& operator=(const AnalyticsOutbox&) = delete;

    /// Stores one event (a JSON object), committed before it returns; drops the oldest past the
    /// capacity in the same transaction. False with `error` when it could not be stored.
    bool Record(const nlohmann::ordered_json& event, std::string& error);
    /// The oldest `count` events, oldest first.
    std::vector<OutboxEvent> Oldest(size_t count) const;
    std::vector<OutboxEvent> All() const { return Oldest(SIZE_MAX); }
    /// Removes the events of these sequences (a delivered batch) in one transaction.
    bool Remove(const std::vector<int64_t>& sequences, std::string& error);
    /// Counts events lost before they reached the outbox with the ones dropped over the capacity.
    bool AddDropped(int64_t events, std::string& error);
    /// Removes every stored event (consent withdrawn); the dropped count stays.
    bool Clear(std::string& error);

    size_t Count() const { return count_; }
    /// Events dropped over the capacity, over the install's life.
    int64_t Dropped() const { return dropped_; }
    size_t Capacity() const { return capacity_; }
    /// At least 1; a smaller capacity drops the oldest surplus at the next record.
    void SetCapacity(size_t capacity) { capacity_ = capacity ? capacity : 1; }
    /// The launch number on this install (counted each time the outbox opens for writing).
    int64_t Session() const { return session_; }
    const std::string& InstallId() const { return installId_; }
    bool InMemory() const { return inMemory_; }
    const std::string& Path() const { return path_; }

private:
    AnalyticsOutbox() = default;
    bool Setup(bool writable, std::string& error);
    bool Exec(const char* sql, std::string& error);
    bool SetMeta(const char* key, const std::string& value, std::string& error);
    std::string Meta(const char* key) const;

    sqlite3* db_ = nullptr;
    std::string path_;
    std::string installId_;
    size_t count_ = 0;
    size_t capacity_ = kDefaultCapacity;
    int64_t dropped_ = 0;
    int64_t session_ = 0;
    bool inMemory_ = false;
    bool readOnly_ = false;
    bool damaged_ = false;
};

}  // namespace kl
