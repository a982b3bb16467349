#include "platform/ui/TextLayout.h"

namespace kl {

std::vector<uint32_t> DecodeUtf8(std::string_view text) {
    std::vector<uint32_t> out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + static_cast<size_t>(extra) >= text.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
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
    return out;
}

std::vector<TextLine> BreakLines(const std::vector<uint32_t>& text,
                                 const std::function<float(uint32_t)>& advance, float maxWidth, bool wrap) {
    std::vector<TextLine> lines(1);
    int lastSpace = -1;
    auto measure = [&](const TextLine& line) {
        float w = 0;
        for (uint32_t c : line.chars) w += advance(c);
        return w;
    };
    for (uint32_t cp : text) {
        if (cp == '\n') {
            lines.emplace_back();
            lastSpace = -1;
            continue;
        }
        const float a = advance(cp);
        if (a < 0) continue;
        TextLine& line = lines.back();
        if (cp == ' ') lastSpace = static_cast<int>(line.chars.size());
        line.chars.push_back(cp);
        line.width += a;
        if (wrap && line.width > maxWidth && lastSpace > 0) {
            TextLine next;
            next.chars.assign(line.chars.begin() + lastSpace + 1, line.chars.end());
            line.chars.resize(static_cast<size_t>(lastSpace));
            line.width = measure(line);
            next.width = measure(next);
            lines.push_back(std::move(next));
            lastSpace = -1;
        }
    }
    return lines;
}

}  // namespace kl
