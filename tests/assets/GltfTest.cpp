// glTF models: read into one engine mesh, shared by renderers, and refused with the reason when damaged.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "ContentFixture.h"
#include "platform/assets/Gltf.h"
#include "platform/assets/Validate.h"
#include "platform/render/Renderer.h"
#include "support/Near.h"

namespace kl::test {
namespace {

// A square of two triangles on a node lifted by 2: positions and normals, then 16-bit indices.
struct SquareModel {
    // One x, y, z triple per corner: (0,0,0), (1,0,0), (1,0,1) and (0,0,1), a unit square lying
    // flat at height 0.
    std::vector<float> positions{0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1};
    // The same normal for all four corners. It has unit length (0.36 + 0.64 = 1) and leans along
    // x, so a reader that forgets to mirror normals gives a different value.
    std::vector<float> normals{0.6f, 0.8f, 0, 0.6f, 0.8f, 0, 0.6f, 0.8f, 0, 0.6f, 0.8f, 0};
    std::vector<uint16_t> indices{0, 1, 2, 0, 2, 3};

    // Packs the arrays as the document's buffer views expect: 4 corners * 3 floats * 4 bytes = 48
    // for positions, 48 more for normals, then 6 indices * 2 bytes = 12. The copy sizes are fixed,
    // so a test may change elements of the vectors but must not shorten them.
    std::string Bin() const {
        std::string bytes(Size(), '\0');
        std::memcpy(bytes.data(), positions.data(), 48);
        std::memcpy(bytes.data() + 48, normals.data(), 48);
        std::memcpy(bytes.data() + 96, indices.data(), 12);
        return bytes;
    }
    // 48 + 48 + 12. It must stay equal to the byteLength of the buffer in Document.
    static size_t Size() { return 108; }

    // Positions and normals share buffer view 0, the normals starting at byte 48 of it; the
    // indices have view 1, from byte 96. In glTF 5126 means float and 5123 an unsigned 16-bit
    // integer. Each call parses a new document, so a test can change its copy freely.
    static Json Document() {
        return Json::parse(R"({
          "asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
          "nodes": [{"mesh": 0, "translation": [0, 2, 0]}],
          "meshes": [{"name": "Square", "primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1}, "indices": 2}]}],
          "buffers": [{"uri": "square.bin", "byteLength": 108}],
          "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 96, "byteStride": 12},
                          {"buffer": 0, "byteOffset": 96, "byteLength": 12}],
          "accessors": [{"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3"},
                        {"bufferView": 0, "byteOffset": 48, "componentType": 5126, "count": 4, "type": "VEC3"},
                        {"bufferView": 1, "componentType": 5123, "count": 6, "type": "SCALAR"}]
        })");
    }
};

class GltfTest : public ContentTest {
protected:
    // The document names its buffer as plain "square.bin", relative to itself, so both files go
    // into the same folder. A second call replaces the model under the same path.
    void WriteModel(const Json& document, const std::string& bin) {
        Write("models/square.gltf", document.dump());
        Write("models/square.bin", bin);
    }
    Engine engine;
};

TEST_F(GltfTest, ReadsTrianglesInTheEngineAxesAndSharesTheMesh) {
    const SquareModel model;
    WriteModel(SquareModel::Document(), model.Bin());
    std::string error;
    auto mesh = ReadGltfMesh("models/square.gltf", error);
    ASSERT_TRUE(mesh) << error;
    ASSERT_EQ(mesh->vertices.size(), 4u);
    // x mirrored, the node's lift applied; the winding turned so the faces stay in front.
    ExpectNear(mesh->vertices[1], {-1, 2, 0});
    // Stored as (1, 0, 1): x becomes -1, y is 0 + 2 from the node, z is kept.
    ExpectNear(mesh->vertices[2], {-1, 2, 1});
    // A normal takes the mirror but not the node's translation, so y stays 0.8 instead of becoming
    // 2.8.
    ExpectNear(mesh->normals[0], {-0.6f, 0.8f, 0});
    // Mirroring one axis turns every face over, so the last two corners of each triangle are
    // swapped: 0,1,2 becomes 0,2,1 and 0,2,3 becomes 0,3,2.
    EXPECT_EQ(mesh->triangles, (std::vector<uint32_t>{0, 2, 1, 0, 3, 2}));
    // The document has no texture coordinates, yet the mesh still carries one uv per vertex.
    EXPECT_EQ(mesh->uv.size(), 4u);
    // After the mirror x runs from -1 to 0 and z from 0 to 1, with every corner at y = 2.
    ExpectNear(mesh->GetBounds().center, {-0.5f, 2, 0.5f});

    // One mesh by name; a name the scene does not place is an error.
    EXPECT_TRUE(ReadGltfMesh("models/square.gltf#Square", error)) << error;
    EXPECT_FALSE(ReadGltfMesh("models/square.gltf#Round", error));
    EXPECT_EQ(error, "models/square.gltf: no mesh named 'Round' in the scene");

    auto shared = SharedGltfMesh("models/square.gltf", error);
    ASSERT_TRUE(shared) << error;
    // Compares pointers: a second request for the same path must return the mesh already read, not
    // an equal copy.
    EXPECT_EQ(SharedGltfMesh("models/square.gltf", error), shared);

    // A renderer names the model instead of a primitive.
    InstallBuildList();
    Write("prefabs/prop.json",
          R"({"format": 1, "objects": [{"name": "Prop", "components": [
                {"type": "MeshRenderer", "fields": {"model": "models/square.gltf", "color": "#2E7D32"}}]}]})");
    GameObject* prop = Spawn("prefabs/prop.json");
    ASSERT_TRUE(prop);
    auto* renderer = prop->GetComponent<MeshRenderer>();
    ASSERT_TRUE(renderer);
    // The model field goes through the same sharing as SharedGltfMesh, so the renderer holds the
    // very mesh obtained above.
    EXPECT_EQ(renderer->mesh, shared);
}

TEST_F(GltfTest, DamagedModelsAreRefusedWithTheReason) {
    struct Case {
        const char* what;
        // Gets both halves of the model, since some damage lies in the JSON and some in the binary
        // data.
        std::function<void(Json&, SquareModel&)> damage;
        const char* reason;  // a fragment of the error
    };
    // Each case breaks one thing in an otherwise good model, so the reason can only come from that
    // change. A view of 400 bytes from byte 96 would end at 496 in a buffer of 108; 60 indices
    // need 120 bytes where the view has 12; index 9 points past 4 vertices. Five indices do fit
    // their view, so only the rule of three can refuse them.
    const Case cases[] = {
        {"missing buffer file", [](Json& d, SquareModel&) { d["buffers"][0]["uri"] = "gone.bin"; },
         "gone.bin"},
        {"buffer outside the content", [](Json& d, SquareModel&) { d["buffers"][0]["uri"] = "../../x.bin"; },
         "x.bin"},
        {"buffer view past its buffer",
         [](Json& d, SquareModel&) { d["bufferViews"][1]["byteLength"] = 400; },
         "buffer view 1 runs past the end of buffer 0"},
        {"accessor past its view", [](Json& d, SquareModel&) { d["accessors"][2]["count"] = 60; },
         "accessor 2 runs past the end of its buffer view"},
        {"index out of range", [](Json&, SquareModel& m) { m.indices[4] = 9; },
         "index 9 at 4 is out of range"},
        {"absurd element count", [](Json& d, SquareModel&) { d["accessors"][0]["count"] = 4000000000u; },
         "at most"},
        {"vertex far away", [](Json&, SquareModel& m) { m.positions[3] = 1e7f; },
         "vertex 1 lies beyond 10000"},
        {"not triangles", [](Json& d, SquareModel&) { d["meshes"][0]["primitives"][0]["mode"] = 1; },
         "mesh 0 primitive 0: mode 1 is not triangles"},
        {"no positions",
         [](Json& d, SquareModel&) { d["meshes"][0]["primitives"][0]["attributes"].erase("POSITION"); },
         "has no POSITION"},
        {"missing accessor", [](Json& d, SquareModel&) { d["meshes"][0]["primitives"][0]["indices"] = 7; },
         "indices accessor out of bounds"},
        {"indices not a multiple of three", [](Json& d, SquareModel&) { d["accessors"][2]["count"] = 5; },
         "index count 5 is not a multiple of 3"},
        {"a loop of nodes", [](Json& d, SquareModel&) { d["nodes"][0]["children"] = {0}; },
         "nested too deep"},
        {"nothing to draw", [](Json& d, SquareModel&) { d["nodes"][0].erase("mesh"); }, "has no triangles"},
    };
    for (const auto& c : cases) {
        Json document = SquareModel::Document();
        SquareModel model;
        // Must come before Bin(), which copies the arrays as they are at that moment.
        c.damage(document, model);
        WriteModel(document, model.Bin());
        std::string error;
        // Every case reuses one path, so this needs ReadGltfMesh, which has to read the rewritten
        // files each time, and not the shared lookup.
        EXPECT_FALSE(ReadGltfMesh("models/square.gltf", error)) << c.what;
        // rfind with position 0 can match only at the very start, so this tests for a prefix: the
        // error must open with the model's path.
        EXPECT_EQ(error.rfind("models/square.gltf: ", 0), 0u) << c.what << ": " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

TEST_F(GltfTest, ValidateChecksEveryModelAndRenderersReportBadOnes) {
    const SquareModel model;
    WriteModel(SquareModel::Document(), model.Bin());
    // The JSON stops in the middle of an array, so it fails at parsing.
    Write("models/broken.gltf", R"({"asset": {"version": "2.0"}, "meshes": [)");
    // Valid JSON that claims 4096 bytes from square.bin, which holds 108.
    Write("models/short.gltf",
          R"({"asset": {"version": "2.0"}, "buffers": [{"uri": "square.bin", "byteLength": 4096}]})");
    size_t files = 0;
    const Diagnostics diag = ValidateContent({root_ / "models"}, &files);
    EXPECT_EQ(files, 3u);  // the .bin is checked with its model
    // An assertion rather than an expectation, because the next lines index both errors. The
    // intact square.gltf must add none.
    ASSERT_EQ(diag.Errors().size(), 2u) << diag.Summary();
    EXPECT_EQ(diag.Errors()[0].ToString().rfind("models/broken.gltf:", 0), 0u) << diag.Summary();
    EXPECT_EQ(diag.Errors()[1].ToString().rfind("models/short.gltf:", 0), 0u) << diag.Summary();

    InstallBuildList();
    Write("prefabs/prop.json",
          R"({"format": 1, "objects": [{"name": "Prop", "components": [
                {"type": "MeshRenderer", "fields": {"model": "models/broken.gltf"}}]}]})");
    std::string error;
    // A bad model fails the load of the whole prefab, not just the one renderer.
    EXPECT_FALSE(AssetSystem::Current().LoadNow("prefabs/prop.json", error));
    // The message joins two places: first the field in the prefab that names the model, then the
    // model's own error.
    EXPECT_NE(error.find("prefabs/prop.json:/objects/0/components/0/fields/model: models/broken.gltf: "),
              std::string::npos)
        << error;
}

}  // namespace
}  // namespace kl::test
