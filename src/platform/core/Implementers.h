#pragma once
/// Who implements an interface now: the one way the game's parts find each other.
///
/// A consumer owns a small interface of what it needs. The provider implements it on its own
/// component and lists it in `DeclareImplementations`; the engine adds the component to this
/// registry when it is enabled and takes it out when it is disabled. `Implementers::Find<I>()`
/// answers with the most recently enabled live implementer, so a per-level singleton is replaced by
/// the next level's and a test's fake, enabled last, stands in for the real one.
///
///     class PathGenerator : public Behaviour, public IKartRoad {
///         void DeclareImplementations(Implementations& out) override { out.Add<PathGenerator,
///         IKartRoad>(this); }
///     };
///     IKartRoad* road = Implementers::Find<IKartRoad>();

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/Object.h"

namespace kl {

class Component;

/// What one component implements, filled by `Component::DeclareImplementations`.
class Implementations {
public:
    static constexpr size_t kMax = 8;

    struct Item {
        std::type_index type = typeid(void);
        void* pointer = nullptr;
    };

    /// Adds `self` as an implementer of every listed type (its own class and its interfaces).
    template <typename... I, typename Self>
    Implementations& Add(Self* self) {
        (Push(typeid(I), static_cast<void*>(static_cast<I*>(self))), ...);
        return *this;
    }

    size_t Count() const { return count_; }
    const Item& operator[](size_t i) const { return items_[i]; }

private:
    void Push(std::type_index type, void* pointer) {
        if (count_ == kMax) throw std::length_error("a component declares more than 8 implementations");
        items_[count_++] = {type, pointer};
    }
    std::array<Item, kMax> items_{};
    size_t count_ = 0;
};

/// Destroyed, or asked to be at the end of this frame (itself or an object above it): such an
/// implementer is no longer found, so a copy that destroys itself in Awake never answers.
bool IsGoingAway(const Component* component);

/// The engine's table of live implementers. Main thread only.
class ImplementerRegistry {
public:
    void Add(Component* owner, uint64_t sequence);
    void Remove(Component* owner);
    /// Makes the lists of a component's kinds ahead, when it is attached: enabling it later
    /// (in play) then allocates nothing.
    void Prepare(Component* owner);

    /// The most recently enabled live implementer of I, or null.
    template <typename I>
    I* Find() const {
        auto it = byType_.find(std::type_index(typeid(I)));
        if (it == byType_.end()) return nullptr;
        const auto& list = it->second;
        for (auto e = list.rbegin(); e != list.rend(); ++e)
            if (Live(*e)) return static_cast<I*>(e->pointer);
        return nullptr;
    }

    /// Every live implementer of I, in the order they were enabled.
    template <typename I, typename F>
    void ForEach(F&& fn) const {
        auto it = byType_.find(std::type_index(typeid(I)));
        if (it == byType_.end()) return;
        // A copy: the callback may enable or disable implementers.
        const std::vector<Entry> list = it->second;
        for (const Entry& e : list)
            if (Live(e)) fn(static_cast<I*>(e.pointer));
    }

    /// Every live implementer of I, in the order they were enabled, into `out` (cleared first): no
    /// copy of the list, so the callers must not enable or disable implementers while using `out`.
    template <typename I>
    void Collect(std::vector<I*>& out) const {
        out.clear();
        auto it = byType_.find(std::type_index(typeid(I)));
        if (it == byType_.end()) return;
        for (const Entry& e : it->second)
            if (Live(e)) out.push_back(static_cast<I*>(e.pointer));
    }

    /// How many live implementers of I there are.
    template <typename I>
    size_t Count() const {
        size_t n = 0;
        ForEach<I>([&n](I*) { ++n; });
        return n;
    }

private:
    struct Entry {
        ObjectHandle owner;
        void* pointer;
        uint64_t sequence;
    };
    static constexpr size_t kReservedPerType = 64;
    static bool Live(const Entry& e);
    std::vector<Entry>& ListOf(std::type_index type);
    std::unordered_map<std::type_index, std::vector<Entry>> byType_;
};

/// The registry of the current engine (null-safe: without an engine nothing is found).
struct Implementers {
    static ImplementerRegistry* Current();

    template <typename I>
    static I* Find() {
        ImplementerRegistry* r = Current();
        return r ? r->Find<I>() : nullptr;
    }
    template <typename I, typename F>
    static void ForEach(F&& fn) {
        if (ImplementerRegistry* r = Current()) r->ForEach<I>(std::forward<F>(fn));
    }
    template <typename I>
    static size_t Count() {
        ImplementerRegistry* r = Current();
        return r ? r->Count<I>() : 0;
    }
    template <typename I>
    static void Collect(std::vector<I*>& out) {
        out.clear();
        if (ImplementerRegistry* r = Current()) r->Collect<I>(out);
    }
};

/// The thin public face of a per-level singleton (`Player::instance`). It reads the registry and
/// remembers what it found, so an object that is switched off (a dead player) stays the instance
/// until it is destroyed or a newer one is enabled (the next level's); it reads null from the call
/// to Destroy on.
template <typename T>
class Published {
public:
    T* Get() const {
        if (T* live = Implementers::Find<T>()) {
            last_ = Ref<T>(live);
            return live;
        }
        T* kept = last_.Get();
        return kept && !IsGoingAway(kept) ? kept : nullptr;
    }
    explicit operator bool() const { return Get() != nullptr; }
    T* operator->() const {
        T* p = Get();
        if (!p) throw MissingReferenceError("no live instance");
        return p;
    }
    T& operator*() const { return *operator->(); }
    operator Ref<T>() const { return Ref<T>(Get()); }
    bool operator==(const T* p) const { return Get() == p; }
    bool operator==(std::nullptr_t) const { return Get() == nullptr; }

private:
    mutable Ref<T> last_;
};

}  // namespace kl
