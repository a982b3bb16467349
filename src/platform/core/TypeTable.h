#pragma once
/// A value kept per dynamic type, in fixed room so that a lookup never allocates: a few probes
/// from the type's address. A type that finds no room gets null, and its caller works the answer
/// out the slow way each time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <typeinfo>

namespace kl {

template <typename Value, size_t N>
class TypeTable {
public:
    /// The type's value, or null if it has none.
    Value* Find(const std::type_info* type) {
        size_t at = Start(type);
        for (int probe = 0; probe < kProbes; ++probe, at = (at + 1) % N) {
            Slot& s = slots_[at];
            if (s.type == type) return &s.value;
            if (!s.type) return nullptr;
        }
        return nullptr;
    }
    /// The type's value, made by `make()` the first time; null when there is no room.
    template <typename Make>
    Value* FindOrAdd(const std::type_info* type, Make&& make) {
        size_t at = Start(type);
        for (int probe = 0; probe < kProbes; ++probe, at = (at + 1) % N) {
            Slot& s = slots_[at];
            if (s.type == type) return &s.value;
            if (!s.type) {
                s = {type, make()};
                return &s.value;
            }
        }
        return nullptr;
    }

private:
    static constexpr int kProbes = 8;
    static size_t Start(const std::type_info* type) { return (reinterpret_cast<uintptr_t>(type) >> 4) % N; }
    struct Slot {
        const std::type_info* type = nullptr;
        Value value{};
    };
    std::array<Slot, N> slots_{};
};

}  // namespace kl
