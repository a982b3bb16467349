#pragma once
/// Textures: pictures loaded from PNG (sprites, icons) and render textures that cameras draw into
/// (preview pictures shown by raw images).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/GpuResource.h"

namespace kl {

class Texture {
public:
    virtual ~Texture() = default;
    std::string name;
    int Width() const { return width_; }
    int Height() const { return height_; }
    mutable GpuSlot gpu;

protected:
    int width_ = 0, height_ = 0;
};

/// A picture file read into pixels, without a texture yet. Reading touches nothing else, so
/// any thread may do it (a picture wanted later is read on the loader's worker).
struct DecodedPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // RGBA, rows from the top
    std::string name;             // the file's name
    std::string error;            // why it could not be read; "" when it was
};

/// RGBA, 8 bits a channel, rows from the top.
class Texture2D final : public Texture {
public:
    Texture2D(int width, int height);
    /// A PNG file; null with a message naming the file when it cannot be read.
    static std::shared_ptr<Texture2D> LoadPng(const std::string& path, std::string& error);
    static DecodedPicture DecodePng(const std::string& path);
    /// The texture of a read picture (its pixels move in); null with its error when it was not read.
    static std::shared_ptr<Texture2D> FromDecoded(DecodedPicture picture, std::string& error);
    /// One plain colour (the white picture of plain-colour images).
    static std::shared_ptr<Texture2D> Solid(uint8_t r, uint8_t g, uint8_t b, uint8_t a);

    const std::vector<uint8_t>& Pixels() const { return pixels_; }
    void SetPixel(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    /// Call after SetPixel so the picture is uploaded again.
    void Apply() { ++version_; }
    uint64_t Version() const { return version_; }

private:
    std::vector<uint8_t> pixels_;
    uint64_t version_ = 1;
};

/// A colour (and depth) target for a camera. The backend makes it on first use; a changed size
/// makes it anew.
class RenderTexture final : public Texture {
public:
    RenderTexture(int width, int height, int depthBits = 24);
    int DepthBits() const { return depthBits_; }
    void SetSize(int width, int height);

private:
    int depthBits_;
};

}  // namespace kl
