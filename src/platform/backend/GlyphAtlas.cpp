/*
 * Finds and opens TrueType fonts and rasterises their glyphs on demand into one single-channel
 * texture per font and pixel size. FontLibrary owns the fonts and atlases; an atlas only borrows
 * its font. A request goes through the face list, then the atlas map, and only then to disk, while
 * glyphs are added the first time Get is asked for them. Failures are remembered as well, so a
 * missing font or character is not looked up anew for every text drawn.
 */
#include "platform/backend/GlyphAtlas.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/backend/GlResources.h"
#include "platform/core/Log.h"

namespace kl::gl {

GlyphAtlas::GlyphAtlas(TTF_Font* font, int pixelSize) : font_(font), pixelSize_(pixelSize) {
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // Starts out as zeros so that the gaps between glyphs are transparent when linear filtering
    // reaches into them.
    std::vector<uint8_t> empty(static_cast<size_t>(kSize) * kSize, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kSize, kSize, 0, GL_RED, GL_UNSIGNED_BYTE, empty.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

GlyphAtlas::~GlyphAtlas() {
    if (ContextAlive()) glDeleteTextures(1, &texture_);
}

int GlyphAtlas::LineSkip() const {
    return TTF_FontLineSkip(font_);
}
int GlyphAtlas::Height() const {
    return TTF_FontHeight(font_);
}

// Null means the font lacks the character or the atlas has no room for it; either answer is kept
// for the atlas's lifetime. May bind this atlas's texture and upload to it, so call it before
// setting up texture state for a draw.
const Glyph* GlyphAtlas::Get(uint32_t cp) {
    if (auto it = glyphs_.find(cp); it != glyphs_.end()) return &it->second;
    if (missing_.count(cp)) return nullptr;
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
    if (!TTF_GlyphIsProvided32(font_, cp) ||
        TTF_GlyphMetrics32(font_, cp, &minx, &maxx, &miny, &maxy, &advance) != 0) {
        missing_[cp] = true;
        return nullptr;
    }
    Glyph g;
    g.advance = advance;
    // A space needs only its advance, so nothing is rendered or packed for it.
    SDL_Surface* rendered =
        cp == ' ' ? nullptr : TTF_RenderGlyph32_Blended(font_, cp, SDL_Color{255, 255, 255, 255});
    // Converting to one known format puts alpha in the top byte of each pixel, which the shift by
    // 24 below relies on.
    SDL_Surface* surface =
        rendered ? SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
    if (rendered) SDL_FreeSurface(rendered);
    if (surface) {
        g.w = surface->w;
        g.h = surface->h;
        // Glyphs are packed left to right in rows, each row as high as its tallest glyph. When one
        // does not fit, the pen drops below the row: from y 1 with a row height of 18 it goes to
        // 20, leaving one texel free.
        if (penX_ + g.w + 1 > kSize) {
            penX_ = 1;
            penY_ += rowHeight_ + 1;
            rowHeight_ = 0;
        }
        if (penY_ + g.h + 1 > kSize || g.w + 2 > kSize) {
            SDL_FreeSurface(surface);
            missing_[cp] = true;
            return nullptr;
        }
        g.x = penX_;
        g.y = penY_;
        std::vector<uint8_t> alpha(static_cast<size_t>(g.w) * static_cast<size_t>(g.h));
        SDL_LockSurface(surface);
        for (int y = 0; y < g.h; ++y) {
            // Rows are stepped by pitch, since SDL may pad them beyond the width.
            const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                                                static_cast<ptrdiff_t>(y) * surface->pitch);
            for (int x = 0; x < g.w; ++x)
                alpha[static_cast<size_t>(y * g.w + x)] = static_cast<uint8_t>(row[x] >> 24);
        }
        SDL_UnlockSurface(surface);
        SDL_FreeSurface(surface);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, g.x, g.y, g.w, g.h, GL_RED, GL_UNSIGNED_BYTE, alpha.data());
        penX_ += g.w + 1;
        rowHeight_ = std::max(rowHeight_, g.h);
    }
    (void)pixelSize_;
    return &(glyphs_[cp] = g);
}

FontLibrary::FontLibrary() {
    if (const char* dir = std::getenv("KARTLINE_FONT_DIR")) directory_ = dir;
    ttfStarted_ = TTF_Init() == 0;
    if (!ttfStarted_) Log::Error("text: cannot start SDL_ttf: {}", TTF_GetError());
}

FontLibrary::~FontLibrary() {
    // Atlases hold plain pointers to the fonts, so they go first; the fonts must in turn be closed
    // before SDL_ttf shuts down.
    atlases_.clear();
    for (auto& [key, font] : fonts_) TTF_CloseFont(font);
    if (ttfStarted_) TTF_Quit();
}

// The first match wins: the configured directory, the working directory's content, the content
// beside the executable's folder, then the system fonts. An empty string means not found.
std::string FontLibrary::Locate(const std::string& stem) const {
    namespace fs = std::filesystem;
    const std::string file = stem + ".ttf";
    std::vector<fs::path> dirs;
    if (!directory_.empty()) dirs.emplace_back(directory_);
    dirs.emplace_back("content/fonts");
    if (char* base = SDL_GetBasePath()) {
        dirs.push_back(fs::path(base) / ".." / "content" / "fonts");
        SDL_free(base);
    }
    // Debian's fonts-dejavu-core lives under the XDG data directories.
    const char* xdg = std::getenv("XDG_DATA_DIRS");
    std::stringstream list(xdg && *xdg ? xdg : "/usr/local/share:/usr/share");
    for (std::string d; std::getline(list, d, ':');)
        if (!d.empty()) dirs.push_back(fs::path(d) / "fonts" / "truetype" / "dejavu");
    std::error_code ec;
    // The error code overload makes an unreadable directory count as no match instead of throwing.
    for (const fs::path& d : dirs)
        if (fs::is_regular_file(d / file, ec)) return (d / file).string();
    return {};
}

// Each pixel size opens the font file again, because an open font has one size. Failures are
// logged once per stem, whatever the size.
GlyphAtlas* FontLibrary::Atlas(const std::string& stem, int pixelSize) {
    if (!ttfStarted_) return nullptr;
    const auto key = std::make_pair(stem, pixelSize);
    if (auto it = atlases_.find(key); it != atlases_.end()) return it->second.get();
    const std::string path = Locate(stem);
    if (path.empty()) {
        if (!reported_[stem]) {
            Log::Error("text: font {}.ttf not found (install fonts-dejavu-core or set KARTLINE_FONT_DIR)",
                       stem);
            reported_[stem] = true;
        }
        return nullptr;
    }
    TTF_Font* font = TTF_OpenFont(path.c_str(), pixelSize);
    if (!font) {
        if (!reported_[stem]) Log::Error("text: cannot open {}: {}", path, TTF_GetError());
        reported_[stem] = true;
        return nullptr;
    }
    TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
    fonts_[key] = font;
    return (atlases_[key] = std::make_unique<GlyphAtlas>(font, pixelSize)).get();
}

// The scan compares without building a string, so repeated requests allocate nothing. A null atlas
// is stored too, which means that a font installed later is not noticed for that face and size.
GlyphAtlas* FontLibrary::Atlas(std::string_view family, bool bold, int pixelSize) {
    for (const Face& f : faces_)
        if (f.pixelSize == pixelSize && f.bold == bold && f.family == family) return f.atlas;
    if (!ttfStarted_) return nullptr;
    std::string stem(family);
    if (bold) stem += "-Bold";
    GlyphAtlas* atlas = Atlas(stem, pixelSize);
    faces_.push_back({std::string(family), bold, pixelSize, atlas});
    return atlas;
}

}  // namespace kl::gl
