/*
 * Gives haptic patterns printable names and lists a recorder's calls by those names.
 */
#include "platform/sdk/Haptics.h"

namespace kl {

std::string_view HapticPatternName(HapticPattern pattern) {
    switch (pattern) {
        case HapticPattern::Selection:
            return "Selection";
        case HapticPattern::Success:
            return "Success";
        case HapticPattern::Failure:
            return "Failure";
        case HapticPattern::MediumImpact:
            return "MediumImpact";
        case HapticPattern::SoftImpact:
            return "SoftImpact";
    }
    return "Unknown";
}

std::vector<std::string_view> RecordingHapticsDevice::Names() const {
    std::vector<std::string_view> out;
    // The flag is tested first because a plain vibration is stored with Selection as a filler
    // pattern and would otherwise be listed as "Selection".
    for (const Call& c : calls) out.push_back(c.vibration ? "Vibrate" : HapticPatternName(c.pattern));
    return out;
}

}  // namespace kl
