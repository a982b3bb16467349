#pragma once
/// glTF 2.0 models (.gltf with its buffers, or .glb) from the content, made into one triangle mesh
/// that a mesh renderer draws like a primitive. Models from any 3D tool work as long as their
/// triangles, positions (and optionally normals and first uv set) are plain accessors; materials,
/// textures and animation are not read.

#include <memory>
#include <string>
#include <string_view>

#include "platform/render/Mesh.h"

namespace kl {

/// Limits that keep a damaged or hostile file from costing the game unbounded memory.
struct GltfLimits {
    static constexpr size_t kMaxVertices = 1'000'000;
    static constexpr size_t kMaxIndices = 3'000'000;
    /// Positions after the node transforms, in metres from the model's origin.
    static constexpr float kMaxCoordinate = 10'000;
};

/// Reads the model at a content path ("models/pine.gltf"), or only its glTF mesh of that name
/// ("models/pine.gltf#Crown"). Every mesh the default scene's nodes place is merged with the node
/// transforms applied; glTF's right-handed axes become the engine's (x mirrored, winding kept
/// front-facing). Buffers are content paths relative to the model's folder. Null with
/// "path: reason" when the file or a buffer is missing, an accessor or index is out of range, a
/// size is absurd or nothing can be drawn.
std::shared_ptr<Mesh> ReadGltfMesh(std::string_view reference, std::string& error);

/// ReadGltfMesh, shared: every renderer naming the same reference draws the same mesh object.
std::shared_ptr<Mesh> SharedGltfMesh(std::string_view reference, std::string& error);

}  // namespace kl
