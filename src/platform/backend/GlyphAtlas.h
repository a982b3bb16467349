#pragma once
// Text for the UI: DejaVu fonts through SDL2_ttf, glyphs rasterised once into one atlas texture
// per font and pixel size, laid out into quads. Backend only.

#include <epoxy/gl.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/math/Math.h"

typedef struct _TTF_Font TTF_Font;

namespace kl::gl {

struct Glyph {
    int x = 0, y = 0, w = 0, h = 0;  // in the atlas, y down from the top row
    int advance = 0;
};

class GlyphAtlas {
public:
    static constexpr int kSize = 1024;
    GlyphAtlas(TTF_Font* font, int pixelSize);
    ~GlyphAtlas();
    GlyphAtlas(const GlyphAtlas&) = delete;
    GlyphAtlas& operator=(const GlyphAtlas&) = delete;

    /// The glyph, rasterised on first use; null when the atlas is full or the font lacks it.
    const Glyph* Get(uint32_t codepoint);
    int LineSkip() const;
    int Height() const;
    GLuint Texture() const { return texture_; }

private:
    TTF_Font* font_;
    int pixelSize_;
    GLuint texture_ = 0;
    int penX_ = 1, penY_ = 1, rowHeight_ = 0;
    std::unordered_map<uint32_t, Glyph> glyphs_;
    std::unordered_map<uint32_t, bool> missing_;
};

/// Finds font files and keeps one atlas per (file, pixel size).
class FontLibrary {
public:
    FontLibrary();
    ~FontLibrary();
    /// Where font files are looked for first (a setting; KARTLINE_FONT_DIR also sets it).
    void SetFontDirectory(std::string dir) { directory_ = std::move(dir); }
    /// The atlas for a font file stem ("DejaVuSans-Bold") at a pixel size; null when no such font.
    GlyphAtlas* Atlas(const std::string& stem, int pixelSize);
    /// The same for a family and style ("DejaVuSans", bold: "DejaVuSans-Bold"), found without
    /// building the stem: texts ask every frame.
    GlyphAtlas* Atlas(std::string_view family, bool bold, int pixelSize);
    /// The path a stem resolves to, or "" (for messages and docs).
    std::string Locate(const std::string& stem) const;

private:
    std::string directory_;
    std::map<std::pair<std::string, int>, std::unique_ptr<GlyphAtlas>> atlases_;
    std::map<std::pair<std::string, int>, TTF_Font*> fonts_;
    std::map<std::string, bool> reported_;
    struct Face {
        std::string family;
        bool bold;
        int pixelSize;
        GlyphAtlas* atlas;  // null: no such font (reported once)
    };
    std::vector<Face> faces_;
    bool ttfStarted_ = false;
};

}  // namespace kl::gl
