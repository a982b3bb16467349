#pragma once
/// String helpers of the UI framework.

#include <algorithm>
#include <cctype>
#include <string_view>

namespace kl {

struct StringExt {
    /// Not empty and not only whitespace.
    static bool IsStringValid(std::string_view text) {
        return std::any_of(text.begin(), text.end(),
                           [](char c) { return !std::isspace(static_cast<unsigned char>(c)); });
    }
    /// An absent text (null) is never valid.
    static bool IsStringValid(const char* text) { return text && IsStringValid(std::string_view(text)); }
};

}  // namespace kl
