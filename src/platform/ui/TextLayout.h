#pragma once
/// Text layout without a font: UTF-8 decoding and line breaking by glyph advances. The backend
/// measures the glyphs; this decides where lines end.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kl {

/// Code points of UTF-8 text; bad or cut-off sequences become U+FFFD.
std::vector<uint32_t> DecodeUtf8(std::string_view text);
/// The same into `out`, reusing its capacity.
void DecodeUtf8(std::string_view text, std::vector<uint32_t>& out);

struct TextLine {
    std::vector<uint32_t> chars;
    float width = 0;
};

/// Splits at '\n', and when wrapping, at the last space before a line grows wider than maxWidth
/// (the space is dropped). A word wider than maxWidth stays whole on its own line. Code points whose
/// advance is negative (not in the font) are left out.
std::vector<TextLine> BreakLines(const std::vector<uint32_t>& text,
                                 const std::function<float(uint32_t)>& advance, float maxWidth, bool wrap);
/// The same into `lines`, reusing the lines there and their capacity.
void BreakLines(const std::vector<uint32_t>& text, const std::function<float(uint32_t)>& advance,
                float maxWidth, bool wrap, std::vector<TextLine>& lines);

/// The pixel size to rasterise glyphs at for text wanted at `pixels` on screen: the next size up on a
/// ladder of eight sizes an octave from 16 to 256, drawn scaled down a little (at most 1/8). A text
/// that grows or shrinks (a popup's scale tween) then reuses a few glyph atlases instead of
/// making one for every pixel size it passes.
int TextPixelSize(float pixels);

/// The lines of each drawn text, kept until its string, font or width changes: a text that stays
/// the same is laid out once, not on every frame it is drawn.
class TextLayoutCache {
public:
    /// Frames a text may go undrawn (hidden, gone) before its lines are forgotten.
    static constexpr uint64_t kKeepFrames = 120;

    /// The lines of `text` drawn by `owner` with `font` (whose glyphs `advance` measures), laid out
    /// again only when one of them or the width or wrapping differs from the last call for `owner`.
    const std::vector<TextLine>& Lines(const void* owner, std::string_view text, const void* font,
                                       float maxWidth, bool wrap,
                                       const std::function<float(uint32_t)>& advance);
    /// Ends a drawn frame: forgets the texts not drawn for kKeepFrames frames.
    void EndFrame();
    /// Layouts made so far.
    size_t Builds() const { return builds_; }
    size_t Size() const { return entries_.size(); }

private:
    struct Entry {
        std::string text;
        const void* font = nullptr;
        float maxWidth = 0;
        bool wrap = false;
        std::vector<TextLine> lines;
        uint64_t lastDrawn = 0;
    };
    std::unordered_map<const void*, Entry> entries_;
    std::vector<uint32_t> codePoints_;
    uint64_t frame_ = 0;
    size_t builds_ = 0;
};

}  // namespace kl
