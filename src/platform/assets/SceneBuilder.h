#pragma once
/// Builds engine objects from a prepared document (main thread) and copies live hierarchies.
/// Objects are made asleep in the dormant scene and every authored field is set before they move
/// to their scene or parent, so Awake already sees the content's values.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/Document.h"

namespace kl {

/// Loads assets named by content path while fields are read (the asset cache provides it).
using AssetLoader = std::function<Object*(std::string_view contentPath, std::string& error)>;

/// Makes the objects of a prepared tree a slice at a time (a budget of steps per call: one step
/// makes an object or sets an object's fields), so a large scene spreads over several frames.
/// The objects sleep in the dormant scene; a build dropped unfinished or failed leaves nothing.
class TreeBuild {
public:
    TreeBuild(std::shared_ptr<const PreparedTree> tree, Diagnostics& diag, AssetLoader loadAsset = {});
    ~TreeBuild();
    TreeBuild(const TreeBuild&) = delete;
    TreeBuild& operator=(const TreeBuild&) = delete;

    /// True once finished (successfully or not).
    bool Step(size_t budget);
    bool Succeeded() const;
    float Progress() const;
    /// The finished roots, handed over to the caller.
    std::vector<Ref<GameObject>> TakeRoots();
    /// Lets every component of a finished, successful build that prepares ahead (IPrepareAhead)
    /// start its set-up, in tree order. For trees that will wake (scenes), not for templates.
    void PrepareAhead();

private:
    struct State;
    void Discard();
    std::shared_ptr<const PreparedTree> tree_;
    std::unique_ptr<State> state_;
};

/// Makes the objects of a prepared tree. On any error nothing is left behind and false is returned.
/// The roots stay in the dormant scene; the caller moves them.
bool BuildTree(const PreparedTree& tree, Diagnostics& diag, std::vector<GameObject*>& roots,
               const AssetLoader& loadAsset = {});

/// Builds a document's objects into a scene that is being loaded (not yet activated).
bool BuildScene(const PreparedTree& tree, Scene& scene, Diagnostics& diag, const AssetLoader& loadAsset = {});

/// Copies a live hierarchy: every registered component with the current values of its authored
/// fields; references into the copied hierarchy point at the copy, references outside are kept.
/// The copy goes under `parent` (local placement kept, or the original's world placement with
/// worldPositionStays), or to the root of the active scene at the original's world placement.
/// `map`, when given, receives every original-to-copy pair.
GameObject* Instantiate(const GameObject* original, Transform* parent = nullptr,
                        bool worldPositionStays = false, CopyContext* map = nullptr);
/// Copies the component's whole object and returns the copy's counterpart of the component.
template <typename T>
requires std::is_base_of_v<Component, T> T* Instantiate(const T* original, Transform* parent = nullptr,
                                                        bool worldPositionStays = false) {
    if (!original) return nullptr;
    CopyContext map;
    if (!Instantiate(original->GetGameObject(), parent, worldPositionStays, &map)) return nullptr;
    return dynamic_cast<T*>(ObjectTable::Resolve(map.Remap(original->Handle())));
}

}  // namespace kl
