#pragma once
/// Where the preference store keeps its entries. The store reads everything once when it opens
/// and then only writes through: every Put/Remove is durable when it returns.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace kl {

/// One stored value: an int, a float or a string.
using PrefsValue = std::variant<int32_t, float, std::string>;

class PrefsBackend {
public:
    virtual ~PrefsBackend() = default;

    /// Every stored entry (called once, when the store opens).
    virtual std::map<std::string, PrefsValue, std::less<>> LoadAll() = 0;
    /// Each returns false with a message when the change could not be made durable.
    virtual bool Put(std::string_view key, const PrefsValue& value, std::string& error) = 0;
    virtual bool Remove(std::string_view key, std::string& error) = 0;
    virtual bool RemoveAll(std::string& error) = 0;
    /// Folds pending journal data into the main file; nothing is lost without it.
    virtual bool Flush(std::string& error) = 0;
    /// A transaction: the Puts and Removes between Begin and Commit become durable together, or,
    /// after Rollback or a kill, not at all. A backend that keeps nothing needs none.
    virtual bool Begin(std::string&) { return true; }
    virtual bool Commit(std::string&) { return true; }
    virtual void Rollback() {}
    /// True when the entries could be read but nothing can be written back.
    virtual bool IsReadOnly() const { return false; }
    /// For messages: where the entries live.
    virtual std::string Describe() const = 0;
};

/// Keeps entries in memory only: for tests, and the fallback when no database can be opened.
class MemoryPrefsBackend final : public PrefsBackend {
public:
    MemoryPrefsBackend() = default;
    explicit MemoryPrefsBackend(std::map<std::string, PrefsValue, std::less<>> entries)
        : entries_(std::move(entries)) {}

    std::map<std::string, PrefsValue, std::less<>> LoadAll() override { return entries_; }
    bool Put(std::string_view key, const PrefsValue& value, std::string&) override {
        entries_.insert_or_assign(std::string(key), value);
        return true;
    }
    bool Remove(std::string_view key, std::string&) override {
        if (auto it = entries_.find(key); it != entries_.end()) entries_.erase(it);
        return true;
    }
    bool RemoveAll(std::string&) override {
        entries_.clear();
        return true;
    }
    bool Flush(std::string&) override { return true; }
    std::string Describe() const override { return "memory"; }

    const std::map<std::string, PrefsValue, std::less<>>& Entries() const { return entries_; }

private:
    std::map<std::string, PrefsValue, std::less<>> entries_;
};

}  // namespace kl
