/*
 * Three coroutines share one helper, which starts a load and routes its completion to a success or
 * a failure callback. The coroutines do not return the load handle, so a caller gets the object,
 * and the handle with it, only through its callback.
 */
#include "game/flow/AssetLoaders.h"

#include "platform/core/Log.h"

namespace kl {

LoadHandle StartObjectLoad(const AssetReference& reference, OnAssetLoaded onLoaded, OnAssetFailed onFailed) {
    LoadHandle handle = AssetSystem::Current().LoadAssetAsync(reference.path);
    handle.OnCompleted([onLoaded = std::move(onLoaded), onFailed = std::move(onFailed)](const LoadHandle& h) {
        // Success with a null object takes the failure branch, so onLoaded can use its object
        // unchecked. An empty error text becomes "nothing was loaded".
        if (h.Status() == AsyncOperationStatus::Succeeded && h.Result()) {
            if (onLoaded) onLoaded(h.Result(), h);
        } else if (onFailed) {
            onFailed(h.Error().empty() ? "nothing was loaded" : h.Error());
        }
    });
    return handle;
}

Routine GranularSingleAssetLoader::Load(AssetReference reference, OnAssetLoaded onLoaded,
                                        OnAssetFailed onFailed) {
    StartObjectLoad(reference, std::move(onLoaded), std::move(onFailed));
    co_await NextFrame();
}

Routine GranularAssetLoader::Load(AssetReference reference, int index, OnLoaded onLoaded) {
    // No failure handler is passed, so after a failed load onLoaded never runs for this index.
    StartObjectLoad(reference, [index, onLoaded = std::move(onLoaded)](Object* o, const LoadHandle& h) {
        if (onLoaded) onLoaded(o, h, index);
    });
    co_await NextFrame();
}

Routine GranularAssetLoader2::Load(AssetReference reference, int first, int second, OnLoaded onLoaded) {
    StartObjectLoad(reference,
                    [first, second, onLoaded = std::move(onLoaded)](Object* o, const LoadHandle& h) {
                        // Both numbers are captured by value, so they stay right if the load
                        // completes after this routine has ended.
                        if (onLoaded) onLoaded(o, h, first, second);
                    });
    co_await NextFrame();
}

}  // namespace kl
