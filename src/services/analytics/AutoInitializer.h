#pragma once
// The start-up hook of the service layer: brings up the ads facade, the SDK manager with its level
// events, the app-analytics controller when it is enabled, the upload settings of the analytics
// pipeline, and the splash screen when one is asked for.

namespace kl {

class AutoInitializer {
public:
    static constexpr const char* kSplashResource = "Prefabs/SplashScreen";

    /// Once per engine; later calls do nothing.
    static void InitializeWrenfoldSdks();
};

}  // namespace kl
