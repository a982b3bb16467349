/*
 * Prepares text for drawing: UTF-8 is decoded to code points, these are broken into lines by a
 * caller's advance function, and the lines are cached per owner until the text or its layout
 * settings change. TextPixelSize rounds font sizes to a small set. The overloads that fill a
 * caller's vector let the cache reuse its buffers.
 */
#include "platform/ui/TextLayout.h"

#include <bit>
#include <cmath>

namespace kl {

std::vector<uint32_t> DecodeUtf8(std::string_view text) {
    std::vector<uint32_t> out;
    DecodeUtf8(text, out);
    return out;
}

void DecodeUtf8(std::string_view text, std::vector<uint32_t>& out) {
    out.clear();
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // A stray or cut-off lead byte becomes one replacement character and only that byte is
        // skipped, so decoding picks up again at the next one.
        if (extra < 0 || i + static_cast<size_t>(extra) >= text.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload: 5, 4 or 3 bits for 1, 2 or 3 further bytes. C3
        // A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
        uint32_t cp = extra == 0 ? c : c & (0x3Fu >> extra);
        bool ok = true;
        for (int k = 1; k <= extra && ok; ++k) {
            const auto n = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            ok = (n >> 6) == 2;
            cp = (cp << 6) | (n & 0x3Fu);
        }
        out.push_back(ok ? cp : 0xFFFD);
        i += ok ? static_cast<size_t>(extra) + 1 : 1;
    }
}

std::vector<TextLine> BreakLines(const std::vector<uint32_t>& text,
                                 const std::function<float(uint32_t)>& advance, float maxWidth, bool wrap) {
    std::vector<TextLine> lines;
    BreakLines(text, advance, maxWidth, wrap, lines);
    return lines;
}

void BreakLines(const std::vector<uint32_t>& text, const std::function<float(uint32_t)>& advance,
                float maxWidth, bool wrap, std::vector<TextLine>& lines) {
    // The lines already there are reused, with their capacity: laying out a changed text again
    // (a counter ticking) allocates nothing once the lines have held as much.
    size_t used = 0;
    auto newLine = [&]() -> TextLine& {
        if (used == lines.size()) lines.emplace_back();
        TextLine& line = lines[used++];
        line.chars.clear();
        line.width = 0;
        return line;
    };
    auto measure = [&](const TextLine& line) {
        float w = 0;
        for (uint32_t c : line.chars) w += advance(c);
        return w;
    };
    // Even empty text yields one line, so `used - 1` below is valid.
    newLine();
    int lastSpace = -1;
    for (uint32_t cp : text) {
        if (cp == '\n') {
            newLine();
            lastSpace = -1;
            continue;
        }
        const float a = advance(cp);
        // A negative advance leaves the character out of the line altogether.
        if (a < 0) continue;
        TextLine* line = &lines[used - 1];
        if (cp == ' ') lastSpace = static_cast<int>(line->chars.size());
        line->chars.push_back(cp);
        line->width += a;
        // With advances of 10 and a limit of 40, "aa bb" overflows at the last b; "bb" moves down,
        // the space is dropped and both lines measure 20. A word with no space before it is not
        // split and runs past the limit.
        if (wrap && line->width > maxWidth && lastSpace > 0) {
            TextLine& next = newLine();
            line = &lines[used - 2];  // newLine may have moved the lines
            next.chars.assign(line->chars.begin() + lastSpace + 1, line->chars.end());
            line->chars.resize(static_cast<size_t>(lastSpace));
            line->width = measure(*line);
            next.width = measure(next);
            lastSpace = -1;
        }
    }
    lines.resize(used);
}

int TextPixelSize(float pixels) {
    constexpr int kSmallest = 16, kLargest = 256;
    if (!(pixels > kSmallest)) return kSmallest;  // NaN too
    if (pixels >= kLargest) return kLargest;
    const int wanted = static_cast<int>(std::ceil(pixels - 1e-3f));
    // Steps of an eighth of the octave's start: 16..32 by 2, 32..64 by 4, and so on.
    const int step = std::bit_floor(static_cast<unsigned>(wanted)) / 8;
    // Rounds up to a multiple of the step: 33 has step 4 and becomes 36, 100 has step 8 and
    // becomes 104.
    return (wanted + step - 1) / step * step;
}

const std::vector<TextLine>& TextLayoutCache::Lines(const void* owner, std::string_view text,
                                                    const void* font, float maxWidth, bool wrap,
                                                    const std::function<float(uint32_t)>& advance) {
    auto [it, added] = entries_.try_emplace(owner);
    Entry& e = it->second;
    e.lastDrawn = frame_;
    // A new entry is built even if its initial fields happen to match. The advance function is not
    // compared, so its results must depend only on the font. The returned lines belong to the
    // cache and change when this owner's text is laid out again.
    if (!added && e.text == text && e.font == font && e.maxWidth == maxWidth && e.wrap == wrap)
        return e.lines;
    e.text.assign(text);
    e.font = font;
    e.maxWidth = maxWidth;
    e.wrap = wrap;
    DecodeUtf8(text, codePoints_);
    BreakLines(codePoints_, advance, maxWidth, wrap, e.lines);
    ++builds_;
    return e.lines;
}

void TextLayoutCache::EndFrame() {
    ++frame_;
    // Entries not asked for in more than kKeepFrames frames go, which also clears out owners that
    // no longer exist. Lines marks an entry as drawn even when nothing is rebuilt.
    std::erase_if(entries_, [this](const auto& kv) { return kv.second.lastDrawn + kKeepFrames < frame_; });
}

}  // namespace kl
