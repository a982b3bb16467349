/*
 * Turns a version text into a float through ever looser attempts and works out the screen's aspect
 * ratio. Text with no usable number gives 0, not an error.
 */
#include "services/analytics/AppUtils.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>

#include "platform/core/Application.h"
#include "platform/input/InputState.h"

namespace kl {

namespace {
// The whole text as a float, or nothing.
bool ParseWhole(std::string_view text, float& out) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    // from_chars stops at the first character it cannot use: 1.2.3 reads as 1.2 but leaves ptr
    // short of end, so it is refused.
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}
}  // namespace

float AppUtils::ParseVersion(std::string_view version) {
    float value = 0;
    if (ParseWhole(version, value)) return value;
    std::string kept;
    for (char c : version)
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') kept += c;
    if (ParseWhole(kept, value)) return value;
    const size_t first = kept.find('.');
    if (first == std::string::npos) return 0;
    const size_t second = kept.find('.', first + 1);
    // For 1.2.3 the dots are at 1 and 3, so 1.2 is parsed; with no second dot, npos keeps the
    // whole text.
    if (ParseWhole(std::string_view(kept).substr(0, second), value)) return value;
    return 0;
}

float AppUtils::GetApplicationVersion() {
    return ParseVersion(Application::Version());
}

float AppUtils::GetDeviceAspect() {
    const int w = Screen::Width(), h = Screen::Height();
    if (w <= 0 || h <= 0) return 1;
    return static_cast<float>(std::max(w, h)) / static_cast<float>(std::min(w, h));
}

}  // namespace kl
