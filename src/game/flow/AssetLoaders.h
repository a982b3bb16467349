#pragma once
// Object loads by reference through the asset system. Each routine starts the load, registers a
// handler that runs only when the load succeeded, waits one frame and ends: it does not wait for
// the load. The failure handler is ours (the manager shows a retry screen with it).

#include <functional>
#include <string>

#include "platform/assets/AssetSystem.h"
#include "platform/routine/Routine.h"

namespace kl {

using OnAssetLoaded = std::function<void(Object* loaded, const LoadHandle& handle)>;
using OnAssetFailed = std::function<void(const std::string& error)>;

struct GranularSingleAssetLoader {
    static Routine Load(AssetReference reference, OnAssetLoaded onLoaded, OnAssetFailed onFailed = {});
};

/// The same, handing one caller-given number back with the object.
struct GranularAssetLoader {
    using OnLoaded = std::function<void(Object* loaded, const LoadHandle& handle, int index)>;
    static Routine Load(AssetReference reference, int index, OnLoaded onLoaded);
};

/// The same, handing two caller-given numbers back with the object.
struct GranularAssetLoader2 {
    using OnLoaded = std::function<void(Object* loaded, const LoadHandle& handle, int first, int second)>;
    static Routine Load(AssetReference reference, int first, int second, OnLoaded onLoaded);
};

/// Starts the load and wires the handlers; the routines above are this plus one frame.
LoadHandle StartObjectLoad(const AssetReference& reference, OnAssetLoaded onLoaded,
                           OnAssetFailed onFailed = {});

}  // namespace kl
