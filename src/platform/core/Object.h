#pragma once
/// Engine objects and the handles that refer to them.
///
/// Every engine object (game objects, components, scenes, assets) registers in one table and is
/// named by a generational handle {index, generation}. `Ref<T>` wraps a handle and reads as null
/// once its target is destroyed, so references between objects never dangle.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kl {

class Object;

struct ObjectHandle {
    uint32_t index = 0;  // 0 is the null handle
    uint32_t generation = 0;

    bool IsNull() const { return index == 0; }
    friend bool operator==(const ObjectHandle&, const ObjectHandle&) = default;
};

/// Raised when code dereferences a reference whose target is gone; the engine catches it around
/// every hook and routine step and logs it, as the engines people know do.
class MissingReferenceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The table behind every handle. Main thread only.
class ObjectTable {
public:
    static ObjectHandle Register(Object* object);
    static void Unregister(ObjectHandle handle);
    static Object* Resolve(ObjectHandle handle) {
        const auto& slots = Slots();
        if (handle.index == 0 || handle.index >= slots.size()) return nullptr;
        const Slot& s = slots[handle.index];
        return s.generation == handle.generation ? s.object : nullptr;
    }
    static size_t LiveCount();

private:
    struct Slot {
        Object* object = nullptr;
        uint32_t generation = 1;
        uint32_t nextFree = 0;
    };
    // Inline: every Ref read resolves through it (a call per read showed in busy frames).
    static std::vector<Slot>& Slots() {
        static std::vector<Slot> slots(1);  // slot 0 is the null handle
        return slots;
    }
};

class Object {
public:
    Object() : handle_(ObjectTable::Register(this)) {}
    virtual ~Object() { ObjectTable::Unregister(handle_); }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    ObjectHandle Handle() const { return handle_; }
    /// A readable name for messages; game objects and assets carry their own.
    virtual std::string_view Name() const { return {}; }
    /// True from the call to Destroy until the object is really gone at the end of the frame.
    bool IsPendingDestroy() const { return pendingDestroy_; }

protected:
    friend class Engine;
    /// Out of the table ahead of its end: every reference to it reads null from now on, while its
    /// memory is freed later.
    void Retire() {
        ObjectTable::Unregister(handle_);
        handle_ = {};
    }
    bool pendingDestroy_ = false;

private:
    ObjectHandle handle_;
};

template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : handle_(HandleOf(target)) {}
    template <typename U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : handle_(other.Handle()) {}

    /// The target, or null once it is destroyed.
    T* Get() const {
        Object* o = ObjectTable::Resolve(handle_);
        if (!o) return nullptr;
        if constexpr (std::is_base_of_v<Object, T>) {
            return static_cast<T*>(o);
        } else {
            return dynamic_cast<T*>(o);
        }
    }
    explicit operator bool() const { return Get() != nullptr; }
    T* operator->() const {
        T* p = Get();
        if (!p) throw MissingReferenceError("reference to a destroyed or unset object");
        return p;
    }
    T& operator*() const { return *operator->(); }
    ObjectHandle Handle() const { return handle_; }
    void Reset() { handle_ = {}; }

    /// Two references are equal when they name the same live object, or are both null.
    template <typename U>
    bool operator==(const Ref<U>& other) const {
        return Resolve() == other.Resolve();
    }
    bool operator==(std::nullptr_t) const { return Get() == nullptr; }
    bool operator==(const T* p) const { return Get() == p; }

    Object* Resolve() const { return ObjectTable::Resolve(handle_); }

    static Ref FromHandle(ObjectHandle h) {
        Ref r;
        r.handle_ = h;
        return r;
    }

private:
    static ObjectHandle HandleOf(T* target) {
        if (!target) return {};
        if constexpr (std::is_base_of_v<Object, T>) {
            return static_cast<const Object*>(target)->Handle();
        } else {
            const auto* o = dynamic_cast<const Object*>(target);
            return o ? o->Handle() : ObjectHandle{};
        }
    }
    ObjectHandle handle_;
};

/// A reference to the same target as another type, or null when the target is not a T.
template <typename T, typename U>
Ref<T> RefCast(const Ref<U>& r) {
    return Ref<T>(dynamic_cast<T*>(r.Get()));
}

struct ObjectHandleHash {
    size_t operator()(const ObjectHandle& h) const { return (size_t(h.index) << 32) ^ h.generation; }
};

}  // namespace kl
