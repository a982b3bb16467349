#pragma once
// Small facts about the app for the analytics services.

#include <string_view>

namespace kl {

class AppUtils {
public:
    /// The app version as a number: 1.2.3 gives 1.2 (see ParseVersion).
    static float GetApplicationVersion();
    /// The longer screen side over the shorter (1 for an unknown screen).
    static float GetDeviceAspect();
    /// A version string as a number: as it stands if it parses whole; else its digits and dots; else
    /// its first two dot-separated parts; else 0.
    static float ParseVersion(std::string_view version);
};

}  // namespace kl
