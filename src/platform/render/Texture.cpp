/*
 * Decodes PNG files into RGBA bytes and builds textures from them. Loading runs in two steps,
 * decoding to a plain picture and then moving its pixels into a texture, and a decoding failure
 * travels inside the picture as text until the second step turns it into a null result with a
 * message. Sizes set through the constructors or SetSize are at least 1 by 1.
 */
#include "platform/render/Texture.h"

#include <algorithm>

// Static, so another file of the engine may carry its own copy of the decoder.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace kl {

Texture2D::Texture2D(int width, int height) {
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    // Filling with 255 makes a new texture opaque white.
    pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4, 255);
}

std::shared_ptr<Texture2D> Texture2D::LoadPng(const std::string& path, std::string& error) {
    return FromDecoded(DecodePng(path), error);
}

DecodedPicture Texture2D::DecodePng(const std::string& path) {
    DecodedPicture picture;
    int channels = 0;
    // The last argument asks for four channels whatever the file holds, so the copy below can
    // count four bytes per pixel.
    stbi_uc* data = stbi_load(path.c_str(), &picture.width, &picture.height, &channels, 4);
    if (!data) {
        const char* why = stbi_failure_reason();
        picture.error = path + ": cannot read the picture (" + (why ? why : "unknown reason") + ")";
        return picture;
    }
    picture.pixels.assign(
        data, data + static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 4);
    stbi_image_free(data);
    // "icons/star.png" gives "star.png"; a path without a slash is kept whole.
    const size_t slash = path.find_last_of('/');
    picture.name = slash == std::string::npos ? path : path.substr(slash + 1);
    return picture;
}

std::shared_ptr<Texture2D> Texture2D::FromDecoded(DecodedPicture picture, std::string& error) {
    if (!picture.error.empty()) {
        error = std::move(picture.error);
        return nullptr;
    }
    // Four bytes per pixel: a 2 by 3 picture must bring 24 bytes. A size of zero or less gives 0
    // and is refused, which also covers a default-made picture with no error set.
    const size_t expected = picture.width > 0 && picture.height > 0
                                ? static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 4
                                : 0;
    if (expected == 0 || picture.pixels.size() != expected) {
        error = picture.name + ": the picture's pixels do not match its size";
        return nullptr;
    }
    // The 1 by 1 size is only a start; size and pixels are replaced together so that they keep
    // matching.
    auto texture = std::make_shared<Texture2D>(1, 1);
    texture->width_ = picture.width;
    texture->height_ = picture.height;
    texture->pixels_ = std::move(picture.pixels);
    texture->name = std::move(picture.name);
    return texture;
}

std::shared_ptr<Texture2D> Texture2D::Solid(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    auto texture = std::make_shared<Texture2D>(1, 1);
    texture->SetPixel(0, 0, r, g, b, a);
    return texture;
}

void Texture2D::SetPixel(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    // Writes outside the picture are ignored. Inside, rows follow each other: in a picture 4 wide,
    // x 1 and y 2 start at byte (2 * 4 + 1) * 4 = 36.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* p =
        &pixels_[(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4];
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
}

RenderTexture::RenderTexture(int width, int height, int depthBits) : depthBits_(depthBits) {
    SetSize(width, height);
}

void RenderTexture::SetSize(int width, int height) {
    width_ = std::max(1, width);
    height_ = std::max(1, height);
}

}  // namespace kl
