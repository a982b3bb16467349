#pragma once
// Every value of an enumeration described with KL_ENUM, in the order it was described.

#include <string>
#include <vector>

#include "platform/assets/Fields.h"

namespace kl {

struct EnumUtils {
    template <DescribedEnum E>
    static std::vector<E> GetValues() {
        std::vector<E> out;
        for (const EnumEntry<E>& e : EnumTraits<E>::Entries()) out.push_back(e.value);
        return out;
    }
    template <DescribedEnum E>
    static std::vector<std::string> GetNames() {
        std::vector<std::string> out;
        for (const EnumEntry<E>& e : EnumTraits<E>::Entries()) out.emplace_back(e.name);
        return out;
    }
};

}  // namespace kl
