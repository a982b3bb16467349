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
    pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4, 255);
}

std::shared_ptr<Texture2D> Texture2D::LoadPng(const std::string& path, std::string& error) {
    int w = 0, h = 0, channels = 0;
    stbi_uc* data = stbi_load(path.c_str(), &w, &h, &channels, 4);
    if (!data) {
        const char* why = stbi_failure_reason();
        error = path + ": cannot read the picture (" + (why ? why : "unknown reason") + ")";
        return nullptr;
    }
    auto texture = std::make_shared<Texture2D>(w, h);
    std::copy(data, data + static_cast<size_t>(w) * static_cast<size_t>(h) * 4, texture->pixels_.begin());
    stbi_image_free(data);
    const size_t slash = path.find_last_of('/');
    texture->name = slash == std::string::npos ? path : path.substr(slash + 1);
    return texture;
}

std::shared_ptr<Texture2D> Texture2D::Solid(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    auto texture = std::make_shared<Texture2D>(1, 1);
    texture->SetPixel(0, 0, r, g, b, a);
    return texture;
}

void Texture2D::SetPixel(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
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
