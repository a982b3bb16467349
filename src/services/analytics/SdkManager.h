#pragma once
// Starts the analytics services once the player's consent is settled (game analytics and the social
// SDK only with analytics consent; attribution in its environment), and reports level progression
// to the game-analytics and app-analytics services. `SDKAnalyticsControl` feeds it the level
// manager's start, completion and reload (a failed run) events.

#include <string>

#include "platform/core/Component.h"
#include "services/ads/Singleton.h"

namespace kl {

class LevelManagerV2;

/// "Level-" and the level number with at least four digits: 7 → "Level-0007", 12345 → "Level-12345".
std::string LevelName(int levelIndex);

class SdkManager final : public Singleton<SdkManager> {
public:
    bool sdkInitialized = false;
    bool gameAnalyticsInitialized = false;

    /// Once (guarded by sdkInitialized): game analytics, social SDK, attribution.
    void InitializeSDKs();
    void OnLevelStarted(int levelIndex);
    void OnLevelCompleted(int levelIndex);
    void OnLevelFailed(int levelIndex);
    /// The push token, handed to attribution for uninstall tracking (when that is on).
    void SetPushToken(const std::string& token);

    /// Attribution runs in the sandbox in a debug build (read when the component is created).
    bool AttributionSandbox() const { return debugBuild_; }
    /// The live manager's SDKs are up.
    static bool Initialized();

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    bool duplicate_ = false;
    bool debugBuild_ = false;
    ListenerId consentListener_ = 0;
};

/// Persistent: subscribes the SDK manager to the level manager's events for as long as it lives.
class SDKAnalyticsControl final : public Behaviour {
public:
    Ref<LevelManagerV2> man;

    void Awake() override;
    void OnDestroy() override;

private:
    ListenerId start_ = 0, complete_ = 0, reload_ = 0;
};

}  // namespace kl
