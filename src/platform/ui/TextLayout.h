#pragma once
/// Text layout without a font: UTF-8 decoding and line breaking by glyph advances. The backend
/// measures the glyphs; this decides where lines end.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace kl {

/// Code points of UTF-8 text; bad or cut-off sequences become U+FFFD.
std::vector<uint32_t> DecodeUtf8(std::string_view text);

struct TextLine {
    std::vector<uint32_t> chars;
    float width = 0;
};

/// Splits at '\n', and when wrapping, at the last space before a line grows wider than maxWidth
/// (the space is dropped). A word wider than maxWidth stays whole on its own line. Code points whose
/// advance is negative (not in the font) are left out.
std::vector<TextLine> BreakLines(const std::vector<uint32_t>& text,
                                 const std::function<float(uint32_t)>& advance, float maxWidth, bool wrap);

}  // namespace kl
