#pragma once
/// Multicast callbacks. `OnDoAnything<>` / `OnDoAnything<T>` are the code-side callbacks;
/// `AuthoredEvent<...>` is an event list whose listeners may also come from content, raised first.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kl {

using ListenerId = uint32_t;

/// What content said about one authored listener (target, method, argument); defined by the
/// content loader, kept beside the bound call so that copies of a component can be re-bound.
struct PersistentCall;

/// Listeners are called in the order they were added. Adding or removing during a call is safe:
/// the call walks the list as it stood when it began, and removed listeners are skipped.
template <typename... Args>
class Delegate {
public:
    using Function = std::function<void(Args...)>;

    ListenerId Add(Function fn) {
        const ListenerId id = nextId_++;
        entries_.push_back({id, std::move(fn)});
        return id;
    }
    void Remove(ListenerId id) {
        for (auto& e : entries_) {
            if (e.id == id) {
                e.id = 0;
                dirty_ = true;
            }
        }
        Compact();
    }
    void Clear() {
        for (auto& e : entries_) e.id = 0;
        dirty_ = !entries_.empty();
        Compact();
    }
    bool Empty() const {
        for (const auto& e : entries_)
            if (e.id != 0) return false;
        return true;
    }
    size_t Count() const {
        size_t n = 0;
        for (const auto& e : entries_) n += e.id != 0;
        return n;
    }
    ListenerId operator+=(Function fn) { return Add(std::move(fn)); }

    void Invoke(Args... args) {
        ++invoking_;
        const size_t n = entries_.size();
        for (size_t i = 0; i < n; ++i) {
            if (entries_[i].id != 0 && entries_[i].fn) entries_[i].fn(args...);
        }
        --invoking_;
        Compact();
    }
    void operator()(Args... args) { Invoke(args...); }

private:
    struct Entry {
        ListenerId id;
        Function fn;
    };
    void Compact() {
        if (invoking_ > 0 || !dirty_) return;
        std::erase_if(entries_, [](const Entry& e) { return e.id == 0; });
        dirty_ = false;
    }
    std::vector<Entry> entries_;
    ListenerId nextId_ = 1;
    int invoking_ = 0;
    bool dirty_ = false;
};

/// The shared code-side callback types: `OnDoAnything<>` takes nothing, `OnDoAnything<T>` one value.
template <typename... Args>
using OnDoAnything = Delegate<Args...>;

/// An event list as authored on a component: persistent listeners (set in content, bound by the
/// loader) are raised first, then listeners added by code.
template <typename... Args>
class AuthoredEvent {
public:
    using Function = std::function<void(Args...)>;

    ListenerId AddListener(Function fn) { return runtime_.Add(std::move(fn)); }
    void RemoveListener(ListenerId id) { runtime_.Remove(id); }
    /// Removes the listeners added by code; authored ones stay, as they belong to the content.
    void RemoveAllListeners() { runtime_.Clear(); }

    void AddPersistentListener(Function fn, std::shared_ptr<const PersistentCall> call = {}) {
        persistent_.Add(std::move(fn));
        calls_.push_back(std::move(call));
    }
    void ClearPersistentListeners() {
        persistent_.Clear();
        calls_.clear();
    }
    /// The authored descriptions, one per persistent listener (null for those added without one).
    const std::vector<std::shared_ptr<const PersistentCall>>& PersistentCalls() const { return calls_; }
    size_t PersistentCount() const { return persistent_.Count(); }
    size_t ListenerCount() const { return runtime_.Count(); }

    void Invoke(Args... args) {
        persistent_.Invoke(args...);
        runtime_.Invoke(args...);
    }

private:
    Delegate<Args...> persistent_;
    Delegate<Args...> runtime_;
    std::vector<std::shared_ptr<const PersistentCall>> calls_;
};

}  // namespace kl
