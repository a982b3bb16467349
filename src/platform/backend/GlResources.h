#pragma once

#include <initializer_list>
// GL objects behind meshes, textures and render targets, and the small shader helper. Backend only.

#include <epoxy/gl.h>

#include <memory>
#include <string>

#include "platform/render/GpuResource.h"
#include "platform/render/Mesh.h"
#include "platform/render/Texture.h"

namespace kl::gl {

/// The version (and, on ES, precision) lines put before every shader source of ours, which starts
/// right after them: the same sources build on desktop GL 3.3 and on OpenGL ES 3.0.
const char* ShaderHeader();

/// False once the context is gone: GL objects outliving it are then just forgotten.
bool& ContextAlive();
/// Counts contexts made; objects of an older context are never used or freed in a newer one.
unsigned& ContextGeneration();

/// Describes interleaved float attributes 0, 1, 2… of the bound vertex array and buffer, one entry
/// per attribute giving its float count.
void SetFloatAttributes(std::initializer_list<int> componentCounts);

struct GlObject : GpuResource {
    unsigned generation = ContextGeneration();
    bool Current() const { return ContextAlive() && generation == ContextGeneration(); }
};

class Program {
public:
    Program() = default;
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    bool Build(const char* vertex, const char* fragment, std::string& error);
    void Use() const { glUseProgram(id_); }
    GLint Uniform(const char* name) const { return glGetUniformLocation(id_, name); }
    GLuint Id() const { return id_; }

private:
    GLuint id_ = 0;
};

/// Vertices written anew every frame, as a ring in one buffer: each upload goes after the last one,
/// wrapping to the start when the rest is too short, so it never overwrites what a draw of this
/// frame (or, usually, of the last two) still reads. The storage is made again only to grow: no
/// orphaning and no new size per upload, which make the driver find new storage each time.
class StreamBuffer {
public:
    StreamBuffer() = default;
    ~StreamBuffer();
    StreamBuffer(const StreamBuffer&) = delete;
    StreamBuffer& operator=(const StreamBuffer&) = delete;
    /// Needs the GL context current.
    void Create();
    GLuint Id() const { return id_; }
    /// Binds it as GL_ARRAY_BUFFER and writes `count` elements of `stride` bytes; returns the
    /// index, in elements of that stride, of the first one written.
    size_t Upload(const void* data, size_t count, size_t stride);

private:
    GLuint id_ = 0;
    size_t capacity_ = 0, head_ = 0;
};

struct GpuMesh final : GlObject {
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei indexCount = 0;
    ~GpuMesh() override;
};

struct GpuTexture final : GlObject {
    GLuint texture = 0;
    ~GpuTexture() override;
};

/// A colour texture with a depth buffer, optionally multisampled (then resolved into `texture`).
struct GpuTarget final : GlObject {
    GLuint fbo = 0, texture = 0, depth = 0;
    GLuint msFbo = 0, msColour = 0, msDepth = 0;
    int width = 0, height = 0, samples = 0;
    ~GpuTarget() override;
    void Release();
    /// Makes (or remakes, when the size changed) the target; false when the driver refuses it.
    bool Ensure(int w, int h, int wantedSamples);
    /// Where to draw: the multisampled buffer when there is one.
    GLuint DrawFbo() const { return msFbo ? msFbo : fbo; }
    /// Copies the multisampled picture into the texture.
    void Resolve() const;
};

/// The mesh's GL buffers, uploaded again when the mesh changed.
GpuMesh* Upload(const Mesh& mesh);
/// The texture's GL texture (a render texture's colour texture), uploaded or made on demand.
GLuint TextureOf(const Texture& texture);
/// The render texture's target, made on demand at its size.
GpuTarget* TargetOf(const RenderTexture& texture);

}  // namespace kl::gl
