/*
 * Turns a .gltf or .glb reference, with an optional "#name" to pick meshes, into one engine mesh
 * whose node transforms are already applied to its vertices. SharedGltfMesh resolves the reference
 * and looks in a cache of weak pointers, and on a miss ReadGltfMesh parses the bytes with tinygltf
 * and hands the model to a MeshBuilder. The builder walks the node tree and appends each triangle
 * primitive to the same mesh, reading its data through OpenAccessor, which does the bounds checks
 * before a byte is touched. Failures travel up as a false or null result with the reason in the
 * error string, and each level adds its own prefix.
 */
#include "platform/assets/Gltf.h"

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include <tiny_gltf.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/assets/ContentPath.h"

namespace kl {

namespace {

// Buffers are read through the content root's checks, never straight from the file system.
bool FileExists(const std::string& path, void*) {
    return Content::Exists(path);
}
// The path goes back unchanged, so "~" or environment variables in a buffer's URI are not expanded
// and the content root sees the name as tinygltf built it.
std::string ExpandFilePath(const std::string& path, void*) {
    return path;
}
// Fills tinygltf's byte vector from the string that Content returns. The reason is appended to
// err, as tinygltf may have gathered text there already, and ends in a newline so that FirstLine
// can cut the messages apart.
bool ReadWholeFile(std::vector<unsigned char>* out, std::string* err, const std::string& path, void*) {
    std::string bytes, error;
    if (!Content::ReadText(path, bytes, error)) {
        if (err) *err += error + "\n";
        return false;
    }
    out->assign(bytes.begin(), bytes.end());
    return true;
}
// Loading needs no writes, so the callback refuses them all.
bool WriteWholeFile(std::string*, const std::string&, const std::vector<unsigned char>&, void*) {
    return false;
}
// Pictures are not drawn from models; leave them unread.
bool SkipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int,
               void*) {
    // True counts the image as loaded; false would make tinygltf fail the whole model over a
    // picture.
    return true;
}

// Keeps an error to one line: "bad buffer\nbad image" gives "bad buffer", and text without a
// newline comes back whole.
std::string FirstLine(const std::string& text) {
    const auto end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}

// One accessor's elements, checked to lie inside its view and its buffer.
struct AccessorData {
    // Points into the model's own buffer and owns nothing, so the model must outlive it and its
    // buffers must not be resized meanwhile. Element i starts at base + i * stride, with stride in
    // bytes.
    const unsigned char* base = nullptr;
    size_t count = 0;
    size_t stride = 0;
};

// Checks the chain accessor, view, buffer from the outside in, since each index has to be proved
// valid before it is followed. The output is written only once all the checks have passed. It does
// not judge the component type beyond its having a known size; ReadFloats and ReadIndices decide
// which ones they take.
bool OpenAccessor(const tinygltf::Model& model, int index, int type, AccessorData& out, std::string& error) {
    if (index < 0 || static_cast<size_t>(index) >= model.accessors.size()) {
        error = "accessor " + std::to_string(index) + " does not exist";
        return false;
    }
    const auto& accessor = model.accessors[static_cast<size_t>(index)];
    const std::string name = "accessor " + std::to_string(index);
    if (accessor.sparse.isSparse || accessor.bufferView < 0 ||
        static_cast<size_t>(accessor.bufferView) >= model.bufferViews.size()) {
        error = name + " has no buffer view (sparse accessors are not read)";
        return false;
    }
    if (accessor.type != type) {
        error = name + " has the wrong element type";
        return false;
    }
    const int componentSize =
        tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(accessor.componentType));
    const int components = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(accessor.type));
    if (componentSize <= 0 || components <= 0) {
        error = name + " has an unknown component type";
        return false;
    }
    const auto& view = model.bufferViews[static_cast<size_t>(accessor.bufferView)];
    if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= model.buffers.size()) {
        error = "buffer view " + std::to_string(accessor.bufferView) + " names a missing buffer";
        return false;
    }
    const auto& buffer = model.buffers[static_cast<size_t>(view.buffer)];
    const uint64_t element = static_cast<uint64_t>(componentSize) * static_cast<uint64_t>(components);
    // A byteStride of 0 means the elements are tightly packed: a VEC3 of floats then steps by 3 *
    // 4 = 12 bytes.
    const uint64_t stride = view.byteStride ? view.byteStride : element;
    if (static_cast<uint64_t>(view.byteOffset) + view.byteLength > buffer.data.size()) {
        error = "buffer view " + std::to_string(accessor.bufferView) + " runs past the end of buffer " +
                std::to_string(view.buffer) + " (missing or short buffer data)";
        return false;
    }
    // The readers size their output vectors from count, so it is capped before they allocate.
    if (accessor.count > GltfLimits::kMaxIndices) {
        error = name + " holds " + std::to_string(accessor.count) + " elements (at most " +
                std::to_string(GltfLimits::kMaxIndices) + ")";
        return false;
    }
    // The last element needs only its own bytes, not a full stride. Three VEC3 floats interleaved
    // at a stride of 32 need 2 * 32 + 12 = 76 bytes, not 96. An empty accessor skips the test
    // because count - 1 would wrap around.
    if (accessor.count > 0 &&
        static_cast<uint64_t>(accessor.byteOffset) + (accessor.count - 1) * stride + element >
            view.byteLength) {
        error = name + " runs past the end of its buffer view";
        return false;
    }
    out.base = buffer.data.data() + view.byteOffset + accessor.byteOffset;
    out.count = accessor.count;
    out.stride = static_cast<size_t>(stride);
    return true;
}

// Copies float elements into a packed array, dropping any interleaved bytes between them, so that
// callers can index by component: element 2 of a VEC3 starts at out[6]. Integer components,
// normalized ones included, are refused rather than converted.
bool ReadFloats(const tinygltf::Model& model, int index, int type, std::vector<float>& out,
                std::string& error) {
    AccessorData data;
    if (!OpenAccessor(model, index, type, data, error)) return false;
    if (model.accessors[static_cast<size_t>(index)].componentType != TINYGLTF_COMPONENT_TYPE_FLOAT) {
        error = "accessor " + std::to_string(index) + " is not made of floats";
        return false;
    }
    const int components = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(type));
    out.resize(data.count * static_cast<size_t>(components));
    for (size_t i = 0; i < data.count; ++i)
        std::memcpy(&out[i * static_cast<size_t>(components)], data.base + i * data.stride,
                    sizeof(float) * static_cast<size_t>(components));
    return true;
}

// Widens 8, 16 and 32 bit unsigned indices to 32 bits. Values are only read here; AddPrimitive
// checks them against the vertex count.
bool ReadIndices(const tinygltf::Model& model, int index, std::vector<uint32_t>& out, std::string& error) {
    AccessorData data;
    if (!OpenAccessor(model, index, TINYGLTF_TYPE_SCALAR, data, error)) return false;
    const int component = model.accessors[static_cast<size_t>(index)].componentType;
    out.resize(data.count);
    for (size_t i = 0; i < data.count; ++i) {
        const unsigned char* p = data.base + i * data.stride;
        switch (component) {
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                out[i] = *p;
                break;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                uint16_t v;
                // Copied with memcpy because the bytes carry no promise of alignment for a wider
                // type.
                std::memcpy(&v, p, sizeof v);
                out[i] = v;
                break;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
                std::memcpy(&out[i], p, sizeof(uint32_t));
                break;
            default:
                error = "accessor " + std::to_string(index) + " is not an index list";
                return false;
        }
    }
    return true;
}

// Gives the node's transform relative to its parent. A full matrix wins over separate translation,
// rotation and scale; parts that are absent keep their identity defaults, so a node with none of
// them yields the identity.
Matrix4x4 NodeMatrix(const tinygltf::Node& node) {
    if (node.matrix.size() == 16) {
        float m[16];
        for (size_t i = 0; i < 16; ++i) m[i] = static_cast<float>(node.matrix[i]);
        return glm::make_mat4(m);  // both column-major
    }
    Vector3 t(0), s(1);
    Quaternion r(1, 0, 0, 0);
    if (node.translation.size() == 3) t = {node.translation[0], node.translation[1], node.translation[2]};
    // glTF stores a quaternion as x, y, z, w while this constructor takes w first: the stored [0,
    // 0, 0, 1] becomes (1, 0, 0, 0), no rotation.
    if (node.rotation.size() == 4)
        r = Quaternion(static_cast<float>(node.rotation[3]), static_cast<float>(node.rotation[0]),
                       static_cast<float>(node.rotation[1]), static_cast<float>(node.rotation[2]));
    if (node.scale.size() == 3) s = {node.scale[0], node.scale[1], node.scale[2]};
    return TRS(t, r, s);
}

// Gathers the primitives of a model into a single mesh. It keeps a reference to the model, which
// must outlive it. After a failed call the mesh may be partly filled, so Result is meant to be
// taken only when every Add call returned true.
class MeshBuilder {
public:
    MeshBuilder(const tinygltf::Model& model, std::string_view only) : model_(model), only_(only) {}

    bool AddMesh(int index, const Matrix4x4& transform, std::string& error) {
        if (index < 0 || static_cast<size_t>(index) >= model_.meshes.size()) {
            error = "mesh " + std::to_string(index) + " does not exist";
            return false;
        }
        const auto& mesh = model_.meshes[static_cast<size_t>(index)];
        // A mesh with another name is skipped as a success, so the walk goes on. MeshesUsed later
        // tells whether the name matched at all.
        if (!only_.empty() && mesh.name != only_) return true;
        ++meshesUsed_;
        for (size_t p = 0; p < mesh.primitives.size(); ++p) {
            if (!AddPrimitive(mesh.primitives[p], transform, error)) {
                // Puts the place in front of the reason, such as "mesh 2 primitive 0: has no
                // POSITION".
                error = "mesh " + std::to_string(index) + " primitive " + std::to_string(p) + ": " + error;
                return false;
            }
        }
        return true;
    }

    // Adds the node's mesh and then its children, depth first. A mesh used by two nodes is added
    // twice, once under each transform.
    bool AddNode(int index, const Matrix4x4& parent, int depth, std::string& error) {
        if (index < 0 || static_cast<size_t>(index) >= model_.nodes.size()) {
            error = "node " + std::to_string(index) + " does not exist";
            return false;
        }
        // Roots start at depth 0, so depth 64 is still read and 65 is refused. Without this limit
        // a node listed among its own descendants would recurse until the stack ran out.
        if (depth > 64) {
            error = "node " + std::to_string(index) + " is nested too deep (a loop of children?)";
            return false;
        }
        const auto& node = model_.nodes[static_cast<size_t>(index)];
        // The parent goes on the left so that a vertex meets the node's own transform first and
        // the ancestors' after it.
        const Matrix4x4 world = parent * NodeMatrix(node);
        if (node.mesh >= 0 && !AddMesh(node.mesh, world, error)) return false;
        for (int child : node.children)
            if (!AddNode(child, world, depth + 1, error)) return false;
        return true;
    }

    int MeshesUsed() const { return meshesUsed_; }
    bool MissingNormals() const { return missingNormals_; }
    std::shared_ptr<Mesh> Result() const { return mesh_; }

private:
    // Reads and checks the attributes and indices first, then appends to the shared mesh. Only the
    // coordinate check runs during the appending, as it needs the transformed position.
    bool AddPrimitive(const tinygltf::Primitive& primitive, const Matrix4x4& transform, std::string& error) {
        if (primitive.mode != -1 && primitive.mode != TINYGLTF_MODE_TRIANGLES) {
            error = "mode " + std::to_string(primitive.mode) + " is not triangles";
            return false;
        }
        const auto position = primitive.attributes.find("POSITION");
        if (position == primitive.attributes.end()) {
            error = "has no POSITION";
            return false;
        }
        std::vector<float> positions, normals, uvs;
        if (!ReadFloats(model_, position->second, TINYGLTF_TYPE_VEC3, positions, error)) return false;
        const size_t count = positions.size() / 3;
        // Limits the whole mesh, not this primitive: vertices from earlier primitives and repeated
        // nodes count too.
        if (mesh_->vertices.size() + count > GltfLimits::kMaxVertices) {
            error = "more than " + std::to_string(GltfLimits::kMaxVertices) + " vertices";
            return false;
        }
        if (auto n = primitive.attributes.find("NORMAL"); n != primitive.attributes.end()) {
            if (!ReadFloats(model_, n->second, TINYGLTF_TYPE_VEC3, normals, error)) return false;
            // The loop below uses one vertex index for all the attribute arrays, so a shorter
            // array would be read past its end.
            if (normals.size() != positions.size()) {
                error = "NORMAL and POSITION differ in count";
                return false;
            }
        }
        if (auto t = primitive.attributes.find("TEXCOORD_0"); t != primitive.attributes.end()) {
            if (!ReadFloats(model_, t->second, TINYGLTF_TYPE_VEC2, uvs, error)) return false;
            if (uvs.size() / 2 != count) {
                error = "TEXCOORD_0 and POSITION differ in count";
                return false;
            }
        }
        std::vector<uint32_t> indices;
        if (primitive.indices >= 0) {
            if (!ReadIndices(model_, primitive.indices, indices, error)) return false;
        } else {
            // Without an index list the vertices are taken in order, three to a triangle: six
            // vertices give 0 to 5.
            indices.resize(count);
            for (size_t i = 0; i < count; ++i) indices[i] = static_cast<uint32_t>(i);
        }
        if (indices.size() % 3 != 0) {
            error = "index count " + std::to_string(indices.size()) + " is not a multiple of 3";
            return false;
        }
        if (mesh_->triangles.size() + indices.size() > GltfLimits::kMaxIndices) {
            error = "more than " + std::to_string(GltfLimits::kMaxIndices) + " indices";
            return false;
        }
        // Indices are local to the primitive. With 4 vertices only 0 to 3 are valid; a 4 would
        // reach past them once base is added, into the next primitive's vertices or beyond the
        // array.
        for (size_t i = 0; i < indices.size(); ++i) {
            if (indices[i] >= count) {
                error = "index " + std::to_string(indices[i]) + " at " + std::to_string(i) +
                        " is out of range (" + std::to_string(count) + " vertices)";
                return false;
            }
        }

        // glTF is right-handed: mirroring x gives the engine's axes, and turns the winding around,
        // as does a node transform that mirrors.
        const Matrix4x4 mirror = glm::scale(Matrix4x4(1), Vector3(-1, 1, 1));
        const Matrix4x4 m = mirror * transform;
        // Normals need the inverse transpose to stay perpendicular under uneven scale: stretching
        // x by 2 halves the normal's x before it is normalized.
        const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(m)));
        // A plain node has a determinant below 0 from the mirror alone, so corners 0, 1, 2 are
        // written as 0, 2, 1. A node that mirrors as well makes it positive, and the order is
        // kept.
        const bool flip = glm::determinant(glm::mat3(m)) < 0;
        // Taken before this primitive's vertices are pushed, so it is the offset of the first:
        // after a primitive of 4 vertices, the next one's index 0 becomes 4.
        const auto base = static_cast<uint32_t>(mesh_->vertices.size());
        for (size_t i = 0; i < count; ++i) {
            const Vector3 p =
                MultiplyPoint(m, {positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]});
            // The test is made after the transform, so it also catches a small model blown up by
            // its nodes. The finite checks are needed because a NaN compares false against the
            // limit.
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) ||
                std::abs(p.x) > GltfLimits::kMaxCoordinate || std::abs(p.y) > GltfLimits::kMaxCoordinate ||
                std::abs(p.z) > GltfLimits::kMaxCoordinate) {
                error = "vertex " + std::to_string(i) + " lies beyond " +
                        std::to_string(static_cast<int>(GltfLimits::kMaxCoordinate)) + " or is not a number";
                return false;
            }
            mesh_->vertices.push_back(p);
            const Vector3 n = normals.empty() ? Vector3(0, 1, 0)
                                              : normalMatrix * Vector3(normals[3 * i], normals[3 * i + 1],
                                                                       normals[3 * i + 2]);
            const float length = glm::length(n);
            // A zero normal, or one made infinite or NaN by a transform that can't be inverted,
            // would poison the division, so it falls back to straight up.
            mesh_->normals.push_back(std::isfinite(length) && length > 1e-6f ? n / length : Vector3(0, 1, 0));
            // Each vertex gets a normal and a uv even when the source has none, which keeps the
            // three arrays the same length.
            mesh_->uv.push_back(uvs.empty() ? Vector2(0) : Vector2(uvs[2 * i], uvs[2 * i + 1]));
        }
        for (size_t i = 0; i < indices.size(); i += 3) {
            mesh_->triangles.push_back(base + indices[i]);
            mesh_->triangles.push_back(base + indices[flip ? i + 2 : i + 1]);
            mesh_->triangles.push_back(base + indices[flip ? i + 1 : i + 2]);
        }
        if (normals.empty()) missingNormals_ = true;
        return true;
    }

    const tinygltf::Model& model_;
    // Copied from the view, so the builder does not depend on the caller's string. Empty means
    // every mesh is taken.
    std::string only_;
    std::shared_ptr<Mesh> mesh_ = std::make_shared<Mesh>();
    int meshesUsed_ = 0;
    bool missingNormals_ = false;
};

}  // namespace

// Loads afresh on each call, without the cache. "props/a.glb#Door" splits into the path
// "props/a.glb" and the mesh name "Door"; without a '#', substr takes the whole reference as the
// path. Returns null with error set on failure.
std::shared_ptr<Mesh> ReadGltfMesh(std::string_view reference, std::string& error) {
    const auto hash = reference.find('#');
    const std::string path(reference.substr(0, hash));
    const std::string only(hash == std::string_view::npos ? "" : reference.substr(hash + 1));
    const auto fail = [&](const std::string& reason) {
        error = path + ": " + reason;
        return nullptr;
    };
    // The ending picks the parser, and the match is case sensitive.
    const bool binary = path.ends_with(".glb");
    if (!binary && !path.ends_with(".gltf")) return fail("not a .gltf or .glb file");
    std::string bytes;
    if (!Content::ReadText(path, bytes, error)) return fail(error);

    tinygltf::TinyGLTF loader;
    // The callbacks have to be set before the load, as tinygltf calls them during it for buffers
    // kept in separate files.
    loader.SetFsCallbacks({&FileExists, &ExpandFilePath, &ReadWholeFile, &WriteWholeFile, nullptr});
    loader.SetImageLoader(&SkipImage, nullptr);
    const auto slash = path.rfind('/');
    // URIs inside the model are relative to its own folder, "props" for "props/a.glb" and empty
    // for a file at the root.
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash);
    tinygltf::Model model;
    std::string err, warn;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const bool loaded = binary ? loader.LoadBinaryFromMemory(&model, &err, &warn, data,
                                                             static_cast<unsigned>(bytes.size()), folder)
                               : loader.LoadASCIIFromString(&model, &err, &warn, bytes.data(),
                                                            static_cast<unsigned>(bytes.size()), folder);
    if (!loaded) return fail(err.empty() ? "not a readable glTF 2.0 file" : FirstLine(err));

    MeshBuilder builder(model, only);
    std::string reason;
    bool ok = true;
    // With no scene there is no root to walk from, so each mesh is added once, untransformed, and
    // nodes are ignored.
    if (model.scenes.empty()) {
        for (size_t i = 0; ok && i < model.meshes.size(); ++i)
            ok = builder.AddMesh(static_cast<int>(i), Matrix4x4(1), reason);
    } else {
        // A file that names no default scene has a negative value here and gets its first scene.
        const int sceneIndex = model.defaultScene >= 0 ? model.defaultScene : 0;
        if (static_cast<size_t>(sceneIndex) >= model.scenes.size())
            return fail("the default scene does not exist");
        for (int node : model.scenes[static_cast<size_t>(sceneIndex)].nodes)
            if (ok) ok = builder.AddNode(node, Matrix4x4(1), 0, reason);
    }
    if (!ok) return fail(reason);
    // Tested before the triangle check, so that a misspelt name is reported as such and not as an
    // empty model.
    if (!only.empty() && builder.MeshesUsed() == 0) return fail("no mesh named '" + only + "' in the scene");
    auto mesh = builder.Result();
    if (mesh->triangles.empty()) return fail("has no triangles to draw");
    mesh->name = std::string(reference);
    // Normals are all made afresh when any part came without them.
    if (builder.MissingNormals()) mesh->RecalculateNormals();
    // Called last, once the geometry, name and normals are final.
    mesh->MarkChanged();
    return mesh;
}

// Returns the living mesh for a reference or loads it. Callers share one object, so a change made
// through one pointer shows for all of them, and its name is the reference that loaded it first.
std::shared_ptr<Mesh> SharedGltfMesh(std::string_view reference, std::string& error) {
    // Keyed by the file the reference resolves to, so two content roots never share a mesh.
    const auto hash = reference.find('#');
    const auto file = Content::Resolve(reference.substr(0, hash), error);
    if (file.empty()) {
        error = std::string(reference.substr(0, hash)) + ": " + error;
        return nullptr;
    }
    // The "#name" part stays in the key, so "a.glb" and "a.glb#Door" are cached as separate
    // meshes.
    const std::string key =
        file.string() + std::string(hash == std::string_view::npos ? "" : reference.substr(hash));
    static std::mutex mutex;
    // Weak pointers let a mesh be freed when its last user drops it; the next request finds an
    // expired entry and loads again.
    static std::map<std::string, std::weak_ptr<Mesh>> cache;
    // Held through the load too, so two threads asking for the same mesh can't both build it. The
    // cost is that requests for other meshes wait meanwhile.
    std::lock_guard lock(mutex);
    if (auto found = cache[key].lock()) return found;
    auto mesh = ReadGltfMesh(reference, error);
    // A failure is not remembered, so the next request tries the file again.
    if (mesh) cache[key] = mesh;
    return mesh;
}

}  // namespace kl
