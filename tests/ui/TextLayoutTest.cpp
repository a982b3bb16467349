#include <gtest/gtest.h>

#include <string>

#include "platform/ui/TextLayout.h"

namespace kl {
namespace {

std::string Ascii(const TextLine& line) {
    return std::string(line.chars.begin(), line.chars.end());
}

// Every glyph is 10 wide; '#' is not in the font.
float Advance(uint32_t cp) {
    return cp == '#' ? -1.0f : 10.0f;
}

TEST(TextLayout, BreaksAtSpacesNewlinesAndKeepsLongWordsWhole) {
    struct Case {
        const char* text;
        float width;
        bool wrap;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"Level 12", 200, true, {"Level 12"}},
        {"Tap to start the run", 100, true, {"Tap to", "start the", "run"}},
        {"Tap to start the run", 100, false, {"Tap to start the run"}},
        {"NEW\nSKIN!", 200, true, {"NEW", "SKIN!"}},
        {"Unbelievable deal", 50, true, {"Unbelievable", "deal"}},
        {"a#b c", 30, true, {"ab", "c"}},
        {"", 100, true, {""}},
    };
    for (const Case& c : cases) {
        const auto lines = BreakLines(DecodeUtf8(c.text), Advance, c.width, c.wrap);
        ASSERT_EQ(lines.size(), c.lines.size()) << c.text;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(Ascii(lines[i]), c.lines[i]) << c.text;
            EXPECT_FLOAT_EQ(lines[i].width, 10.0f * static_cast<float>(c.lines[i].size())) << c.text;
        }
    }
}

TEST(TextLayout, DecodesUtf8AndReplacesBadBytes) {
    EXPECT_EQ(DecodeUtf8("caf\xC3\xA9"), (std::vector<uint32_t>{'c', 'a', 'f', 0xE9}));
    EXPECT_EQ(DecodeUtf8("\xE2\x82\xAC\xF0\x9F\x94\x91"), (std::vector<uint32_t>{0x20AC, 0x1F511}));
    EXPECT_EQ(DecodeUtf8("a\xFF"
                         "b"),
              (std::vector<uint32_t>{'a', 0xFFFD, 'b'}));
    EXPECT_EQ(DecodeUtf8("x\xC3"), (std::vector<uint32_t>{'x', 0xFFFD}));        // cut off
    EXPECT_EQ(DecodeUtf8("\xC3(z"), (std::vector<uint32_t>{0xFFFD, '(', 'z'}));  // bad continuation
}

}  // namespace
}  // namespace kl
