/*
 * Builds shader programs, streams per-frame vertices, and keeps the GL copies of meshes, pictures
 * and render targets in step with their engine-side sources. Upload, TextureOf and TargetOf look
 * at the resource cached on the source object, replace it when its context is gone, and rebuild
 * its contents when the version or size differs. ContextAlive and ContextGeneration are the shared
 * state behind this: destructors consult them before deleting, because GL names mean nothing
 * outside the context that made them. Everything except the two context accessors and the
 * destructors' early exits needs a current context.
 */
#include "platform/backend/GlResources.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "platform/core/Log.h"

namespace kl::gl {
namespace {

// Returns 0 on failure, with the driver's log in `error`; the shader object is already deleted
// then, so the caller has nothing to free.
GLuint Compile(GLenum type, const char* source, std::string& error) {
    GLuint s = glCreateShader(type);
    // The header has to be the first part, because GLSL accepts #version only ahead of all other
    // code. The null length array below means both strings are read up to their terminator.
    const char* parts[2] = {ShaderHeader(), source};
    glShaderSource(s, 2, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string("shader does not compile: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

// Two passes are needed because the stride must be known before the first attribute is described.
// For {3, 3, 2} the total is 8 floats, so the stride is 32 bytes and the attributes start at bytes
// 0, 12 and 24. Each pointer call also records the buffer bound to GL_ARRAY_BUFFER at that moment,
// so bind the vertex array and the buffer first.
void SetFloatAttributes(std::initializer_list<int> componentCounts) {
    int total = 0;
    for (int n : componentCounts) total += n;
    const GLsizei stride = static_cast<GLsizei>(total * sizeof(float));
    GLuint index = 0;
    size_t offset = 0;
    for (int n : componentCounts) {
        glEnableVertexAttribArray(index);
        glVertexAttribPointer(index++, n, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(offset * sizeof(float)));
        offset += static_cast<size_t>(n);
    }
}

const char* ShaderHeader() {
    // The only lines in which the two dialects differ; ES wants the precision said.
    return epoxy_is_desktop_gl() ? "#version 330 core\n"
                                 : "#version 300 es\nprecision highp float;\nprecision highp int;\n";
}

// Handed out by reference so that the code owning the context can switch it; it starts false, and
// until it is set the destructors here delete nothing.
bool& ContextAlive() {
    static bool alive = false;
    return alive;
}

// GlObject copies this number when constructed and compares it later, so raising it makes older
// objects stale at once without visiting them.
unsigned& ContextGeneration() {
    static unsigned generation = 0;
    return generation;
}

Program::~Program() {
    if (id_ && ContextAlive()) glDeleteProgram(id_);
}

// Compiles both stages, then links. A failure in either stage returns before a program is created,
// and a vertex shader that did compile is deleted if the fragment one does not.
bool Program::Build(const char* vertex, const char* fragment, std::string& error) {
    GLuint vs = Compile(GL_VERTEX_SHADER, vertex, error);
    if (!vs) return false;
    GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment, error);
    if (!fs) {
        glDeleteShader(vs);
        return false;
    }
    id_ = glCreateProgram();
    glAttachShader(id_, vs);
    glAttachShader(id_, fs);
    glLinkProgram(id_);
    // Deleting an attached shader only marks it: GL keeps it until the program itself goes, so no
    // shader names need to be remembered.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(id_, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(id_, sizeof log, nullptr, log);
        error = std::string("shader does not link: ") + log;
        return false;
    }
    return true;
}

StreamBuffer::~StreamBuffer() {
    if (id_ && ContextAlive()) glDeleteBuffers(1, &id_);
}

// A capacity of zero makes the first non-empty Upload allocate the storage.
void StreamBuffer::Create() {
    glGenBuffers(1, &id_);
    capacity_ = 0;
}

size_t StreamBuffer::Upload(const void* data, size_t count, size_t stride) {
    glBindBuffer(GL_ARRAY_BUFFER, id_);
    const size_t bytes = count * stride;
    // Comes before the division below, so a zero stride is harmless too; the buffer has been bound
    // even when there is nothing to write.
    if (bytes == 0) return 0;
    // Rounds the write position up to a whole element, since draws address the buffer by element
    // index and strides may differ between uploads. With head_ at 100 and a stride of 32, writing
    // starts at byte 128 and the result is index 4.
    size_t at = (head_ + stride - 1) / stride * stride;
    // Room for three uploads of this size, so a ring turn spans frames the GPU has finished.
    if (bytes > capacity_ / 3) {
        // At least 64 KiB, and a power of two so that slowly growing uploads seldom reallocate. An
        // upload of 30000 bytes asks for 90000 and gets 131072.
        capacity_ = std::bit_ceil(std::max<size_t>(bytes * 3, 64 * 1024));
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity_), nullptr, GL_STREAM_DRAW);
        at = 0;
    } else if (at + bytes > capacity_) {
        at = 0;
    }
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(bytes), data);
    head_ = at + bytes;
    return at / stride;
}

// The generation matters here as well as the liveness: in a newer context the same numbers may
// name somebody else's objects.
GpuMesh::~GpuMesh() {
    if (!Current()) return;
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ebo);
    glDeleteVertexArrays(1, &vao);
}

GpuTexture::~GpuTexture() {
    if (Current()) glDeleteTextures(1, &texture);
}

GpuTarget::~GpuTarget() {
    Release();
}

// GL ignores zero names in the delete calls, so a half-built target can be released as well. The
// fields are cleared even when the context is stale, which makes the next Ensure start from
// nothing.
void GpuTarget::Release() {
    if (Current()) {
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &texture);
        glDeleteRenderbuffers(1, &depth);
        glDeleteFramebuffers(1, &msFbo);
        glDeleteRenderbuffers(1, &msColour);
        glDeleteRenderbuffers(1, &msDepth);
    }
    fbo = texture = depth = msFbo = msColour = msDepth = 0;
    width = height = samples = 0;
}

// Builds the plain texture target first and the multisampled one beside it, because the latter is
// only an extra: its failure is tolerated, while an incomplete plain target gives false. Any
// rebuild leaves framebuffer 0 bound, so callers must bind their own target afterwards.
bool GpuTarget::Ensure(int w, int h, int wantedSamples) {
    if (fbo && w == width && h == height && (wantedSamples > 0) == (samples > 0)) return true;
    Release();
    width = w;
    height = h;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        Release();
        return false;
    }
    if (wantedSamples > 1) {
        glGenRenderbuffers(1, &msColour);
        glBindRenderbuffer(GL_RENDERBUFFER, msColour);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, wantedSamples, GL_RGBA8, w, h);
        glGenRenderbuffers(1, &msDepth);
        glBindRenderbuffer(GL_RENDERBUFFER, msDepth);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, wantedSamples, GL_DEPTH24_STENCIL8, w, h);
        glGenFramebuffers(1, &msFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, msFbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msColour);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, msDepth);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
            samples = wantedSamples;
        } else {
            // No multisampling here: draw straight into the texture.
            glDeleteFramebuffers(1, &msFbo);
            glDeleteRenderbuffers(1, &msColour);
            glDeleteRenderbuffers(1, &msDepth);
            msFbo = msColour = msDepth = 0;
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

// Does nothing without a multisampled buffer, as drawing then went straight into the texture. Both
// rectangles are the same size because a multisampled blit may not scale; only colour is copied,
// and framebuffer 0 is left bound.
void GpuTarget::Resolve() const {
    if (!msFbo) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, msFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// A cached resource that is stale or of another type counts as absent and is replaced. The
// returned pointer is owned by the mesh's resource slot, so it lasts only until that slot is
// replaced or the mesh lets it go.
GpuMesh* Upload(const Mesh& mesh) {
    auto* gpu = dynamic_cast<GpuMesh*>(mesh.gpu.resource.get());
    if (gpu && !gpu->Current()) gpu = nullptr;
    if (gpu && mesh.gpu.uploadedVersion == mesh.Version()) return gpu;
    if (!gpu) {
        auto made = std::make_shared<GpuMesh>();
        glGenVertexArrays(1, &made->vao);
        glGenBuffers(1, &made->vbo);
        glGenBuffers(1, &made->ebo);
        gpu = made.get();
        mesh.gpu.resource = std::move(made);
    }
    // Interleaved position, normal, uv; missing normals or uvs read as zero.
    const size_t n = mesh.vertices.size();
    std::vector<float> data;
    data.reserve(n * 8);
    for (size_t i = 0; i < n; ++i) {
        const Vector3 p = mesh.vertices[i];
        // A vertex without a normal gets the up vector, and one without a uv gets zero, so arrays
        // shorter than the vertex list are accepted.
        const Vector3 nm = i < mesh.normals.size() ? mesh.normals[i] : Vec3::up;
        const Vector2 uv = i < mesh.uv.size() ? mesh.uv[i] : Vector2(0);
        data.insert(data.end(), {p.x, p.y, p.z, nm.x, nm.y, nm.z, uv.x, uv.y});
    }
    std::vector<uint32_t> indices;
    indices.reserve(mesh.triangles.size());
    for (uint32_t i : mesh.triangles)
        if (i < n) indices.push_back(i);  // a bad index would read outside the buffer
    // Keeps only whole triangles: 8 remaining indices become 6.
    indices.resize(indices.size() / 3 * 3);
    // The vertex array must be bound before the element buffer, because that binding is stored in
    // the vertex array. Unbinding it at the end keeps later element buffer binds from changing
    // this mesh.
    glBindVertexArray(gpu->vao);
    glBindBuffer(GL_ARRAY_BUFFER, gpu->vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu->ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
                 indices.data(), GL_STATIC_DRAW);
    SetFloatAttributes({3, 3, 2});  // position, normal, uv
    glBindVertexArray(0);
    gpu->indexCount = static_cast<GLsizei>(indices.size());
    mesh.gpu.uploadedVersion = mesh.Version();
    return gpu;
}

// Asks for no multisampling, so the picture is drawn directly into the texture that TextureOf
// hands out. Null means that the driver refused the target.
GpuTarget* TargetOf(const RenderTexture& texture) {
    auto* gpu = dynamic_cast<GpuTarget*>(texture.gpu.resource.get());
    if (gpu && !gpu->Current()) gpu = nullptr;
    if (!gpu) {
        auto made = std::make_shared<GpuTarget>();
        gpu = made.get();
        texture.gpu.resource = std::move(made);
    }
    if (!gpu->Ensure(texture.Width(), texture.Height(), 0)) return nullptr;
    return gpu;
}

// Gives 0 when a render target cannot be made or the texture is of neither known kind; callers
// have to cope with that. For a render texture this may build the target, which changes the
// framebuffer binding.
GLuint TextureOf(const Texture& texture) {
    if (const auto* rt = dynamic_cast<const RenderTexture*>(&texture)) {
        const GpuTarget* target = TargetOf(*rt);
        return target ? target->texture : 0;
    }
    const auto* picture = dynamic_cast<const Texture2D*>(&texture);
    if (!picture) return 0;
    auto* gpu = dynamic_cast<GpuTexture*>(texture.gpu.resource.get());
    if (gpu && !gpu->Current()) gpu = nullptr;
    if (gpu && texture.gpu.uploadedVersion == picture->Version()) return gpu->texture;
    if (!gpu) {
        auto made = std::make_shared<GpuTexture>();
        glGenTextures(1, &made->texture);
        gpu = made.get();
        texture.gpu.resource = std::move(made);
    }
    // Pictures are stored top row first; GL's first row is the bottom one.
    const int w = picture->Width(), h = picture->Height();
    const std::vector<uint8_t>& src = picture->Pixels();
    // Row y lands at h - 1 - y, so in a picture four rows high the first row becomes the last.
    std::vector<uint8_t> flipped(src.size());
    const size_t row = static_cast<size_t>(w) * 4;
    for (int y = 0; y < h; ++y)
        std::copy_n(src.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y) * row), row,
                    flipped.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(h - 1 - y) * row));
    glBindTexture(GL_TEXTURE_2D, gpu->texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    texture.gpu.uploadedVersion = picture->Version();
    return gpu->texture;
}

}  // namespace kl::gl
