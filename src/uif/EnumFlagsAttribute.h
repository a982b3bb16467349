#pragma once
/// Decoding of flag sets edited as sets in content: bit i of a value stands for the i-th value of
/// the enumeration. An enumeration takes part by specialising `EnumFlagsInfo` with its values and
/// names in declaration order.

#include <array>
#include <string>
#include <vector>

namespace kl {

template <typename E>
struct EnumFlagsInfo;  // static constexpr std::array<E, M> values; static constexpr std::array<const char*,
                       // M> names;

struct EnumFlagsAttribute {
    template <typename E>
    static std::vector<E> GetSelectedItems(int value) {
        std::vector<E> out;
        for (int i : GetSelectedIndexes<E>(value)) out.push_back(EnumFlagsInfo<E>::values[i]);
        return out;
    }
    template <typename E>
    static std::vector<int> GetSelectedIndexes(int value) {
        std::vector<int> out;
        const int count = static_cast<int>(EnumFlagsInfo<E>::values.size());
        for (int i = 0; i < count && i < 32; ++i)
            if (static_cast<unsigned>(value) & (1u << i)) out.push_back(i);
        return out;
    }
    template <typename E>
    static std::vector<std::string> GetSelectedStrings(int value) {
        std::vector<std::string> out;
        for (int i : GetSelectedIndexes<E>(value)) out.emplace_back(EnumFlagsInfo<E>::names[i]);
        return out;
    }
};

}  // namespace kl
