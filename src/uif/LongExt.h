#pragma once
/// The short text of a coin amount shown by every coin counter: 9999, 10.0K, 1.5M, 2.1B, 1.0T.

#include <cstdint>
#include <string>

namespace kl {

struct LongExt {
    static constexpr int64_t MarkL_K = 9999;
    static constexpr int64_t MarkL_M = 999999;
    static constexpr int64_t MarkL_B = 999999999;
    static constexpr int64_t MarkL_T = 999999999999;
    static constexpr int32_t MarkI_K = 9999;
    static constexpr int32_t MarkI_M = 999999;
    static constexpr int32_t MarkI_B = 999999999;

    /// Up to "T" for trillions.
    static std::string GetCoinUIString(int64_t coins);
    /// Up to "B"; there is no "T" in 32 bits.
    static std::string GetCoinUIString(int32_t coins);
};

}  // namespace kl
