#include "uif/LongExt.h"

namespace kl {
namespace {

// One decimal with a point, whatever the machine's locale. Rounded half away from zero on the
// exact decimal quotient, which is what a "0.0" number format gives for these values.
std::string OneDecimal(int64_t value, int64_t divisor, const char* suffix) {
    const int64_t tenth = divisor / 10;
    int64_t tenths = value / tenth;
    if ((value % tenth) * 2 >= tenth) ++tenths;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + suffix;
}

}  // namespace

std::string LongExt::GetCoinUIString(int64_t coins) {
    if (coins <= MarkL_K) return std::to_string(coins);
    if (coins <= MarkL_M) return OneDecimal(coins, 1000, "K");
    if (coins <= MarkL_B) return OneDecimal(coins, 1000000, "M");
    if (coins <= MarkL_T) return OneDecimal(coins, 1000000000, "B");
    return OneDecimal(coins, 1000000000000, "T");
}

std::string LongExt::GetCoinUIString(int32_t coins) {
    if (coins <= MarkI_K) return std::to_string(coins);
    if (coins <= MarkI_M) return OneDecimal(coins, 1000, "K");
    if (coins <= MarkI_B) return OneDecimal(coins, 1000000, "M");
    return OneDecimal(coins, 1000000000, "B");
}

}  // namespace kl
