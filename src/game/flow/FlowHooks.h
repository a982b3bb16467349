#pragma once
// Places where the game flow reaches parts of the game that come later (the player's run, the
// level session). Each is empty until that part sets it; the flow then simply skips the call.

#include <functional>

namespace kl {

class GameObject;

struct FlowHooks {
    /// Raises the player's game-started flag (set by the player's run along the road).
    static inline std::function<void()> setGameStarted;
    /// Tells the level session on the end-road copy to hide its shop elements.
    static inline std::function<void(GameObject& endRoadCopy)> hideShopElements;
    /// Warms up the shader variants named by the manager's shader collection.
    static inline std::function<void()> warmUpShaders;

    static void Reset() {
        setGameStarted = {};
        hideShopElements = {};
        warmUpShaders = {};
    }
};

}  // namespace kl
