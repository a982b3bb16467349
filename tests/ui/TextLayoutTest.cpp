/*
 * Checks how text is decoded, broken into lines, given a pixel size and cached, without needing a
 * real font. Strings pass through DecodeUtf8 into BreakLines, which takes character widths from
 * Advance; at 10 each, a line's width is ten times its length. The cache tests use the same
 * function and read Builds to tell a fresh layout from a kept one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "platform/ui/TextLayout.h"

namespace kl {
namespace {

std::string Ascii(const TextLine& line) {
    return std::string(line.chars.begin(), line.chars.end());
}

// Every glyph is 10 wide; '#' is not in the font.
float Advance(uint32_t cp) {
    // A negative advance marks a character the font lacks. It is left out of the line, so "a#b"
    // becomes "ab", 20 wide.
    return cp == '#' ? -1.0f : 10.0f;
}

TEST(TextLayout, BreaksAtSpacesNewlinesAndKeepsLongWordsWhole) {
    struct Case {
        const char* text;
        float width;
        bool wrap;
        std::vector<std::string> lines;
    };
    // At width 100, "Tap to start" would need 120, so the first line ends at "Tap to"; the space
    // at the break belongs to neither line. Empty text still gives one empty line.
    const Case cases[] = {
        {"Level 12", 200, true, {"Level 12"}},
        {"Tap to start the run", 100, true, {"Tap to", "start the", "run"}},
        {"Tap to start the run", 100, false, {"Tap to start the run"}},
        {"NEW\nSKIN!", 200, true, {"NEW", "SKIN!"}},
        {"Unbelievable deal", 50, true, {"Unbelievable", "deal"}},
        {"a#b c", 30, true, {"ab", "c"}},
        {"", 100, true, {""}},
    };
    // Laid out afresh, and into one set of lines reused from case to case (as the cache does).
    std::vector<TextLine> reused;
    for (const Case& c : cases) {
        // The second case leaves three lines here and the third must cut them to one, so leftovers
        // would fail the size check.
        BreakLines(DecodeUtf8(c.text), Advance, c.width, c.wrap, reused);
        for (const auto& lines : {BreakLines(DecodeUtf8(c.text), Advance, c.width, c.wrap), reused}) {
            ASSERT_EQ(lines.size(), c.lines.size()) << c.text;
            for (size_t i = 0; i < lines.size(); ++i) {
                EXPECT_EQ(Ascii(lines[i]), c.lines[i]) << c.text;
                EXPECT_FLOAT_EQ(lines[i].width, 10.0f * static_cast<float>(c.lines[i].size())) << c.text;
            }
        }
    }
}

TEST(TextLayout, DecodesUtf8AndReplacesBadBytes) {
    EXPECT_EQ(DecodeUtf8("caf\xC3\xA9"), (std::vector<uint32_t>{'c', 'a', 'f', 0xE9}));
    EXPECT_EQ(DecodeUtf8("\xE2\x82\xAC\xF0\x9F\x94\x91"), (std::vector<uint32_t>{0x20AC, 0x1F511}));
    // The literal is split because a b straight after \xFF would be read as part of the hex
    // escape.
    EXPECT_EQ(DecodeUtf8("a\xFF"
                         "b"),
              (std::vector<uint32_t>{'a', 0xFFFD, 'b'}));
    EXPECT_EQ(DecodeUtf8("x\xC3"), (std::vector<uint32_t>{'x', 0xFFFD}));        // cut off
    EXPECT_EQ(DecodeUtf8("\xC3(z"), (std::vector<uint32_t>{0xFFFD, '(', 'z'}));  // bad continuation
}

TEST(TextLayout, PixelSizesComeFromAShortLadderJustAboveTheWantedSize) {
    struct Case {
        float wanted;
        int size;
    };
    const Case cases[] = {
        {0, 16},  {-3, 16}, {std::nanf(""), 16}, {16, 16},   {16.2f, 18}, {17, 18},   {31, 32},
        {33, 36}, {46, 48}, {100, 104},          {200, 208}, {255, 256},  {256, 256}, {900, 256}};
    for (const Case& c : cases) EXPECT_EQ(TextPixelSize(c.wanted), c.size) << c.wanted;
    // A text scaled from nothing to full size passes through few sizes, never drawn enlarged.
    std::set<int> sizes;
    for (float px = 0; px <= 256; px += 0.25f) {
        const int size = TextPixelSize(px);
        sizes.insert(size);
        // Below 16 the size stays at its floor, so it can be many times the wanted size and the
        // upper bound does not apply.
        if (px >= 16) {
            EXPECT_GE(static_cast<float>(size), px) << px;
            EXPECT_LE(static_cast<float>(size), px * 1.125f + 1e-3f) << px;
        }
    }
    // 33 is eight steps for each of the four doublings from 16 to 256, plus 16 itself.
    EXPECT_LE(sizes.size(), 33u);
}

TEST(TextLayoutCache, LaysOutAgainOnlyWhenWhatTheLinesDependOnChanges) {
    TextLayoutCache cache;
    // Only the addresses of these serve as keys, so their equal values do not matter.
    const int owner = 0, other = 0;
    const int font = 0, bold = 0;
    auto lines = [&](const void* who, const char* text, const void* face, float width, bool wrap) {
        return cache.Lines(who, text, face, width, wrap, Advance);
    };
    EXPECT_EQ(lines(&owner, "Tap to start the run", &font, 100, true).size(), 3u);
    EXPECT_EQ(lines(&owner, "Tap to start the run", &font, 100, true).size(), 3u);
    EXPECT_EQ(cache.Builds(), 1u);  // the same text, font and width: kept

    struct Change {
        const void* owner;
        const char* text;
        const void* font;
        float width;
        bool wrap;
        size_t lines;
    };
    // Each row is set against what the row before it left in the cache, so their order matters.
    // The fourth changes width as well as wrapping: 120 of text against 50 stays on one line
    // because wrapping is off.
    const Change changes[] = {
        {&owner, "Tap to start", &font, 100, true, 2},  // the string
        {&owner, "Tap to start", &bold, 100, true, 2},  // the font
        {&owner, "Tap to start", &bold, 200, true, 1},  // the width
        {&owner, "Tap to start", &bold, 50, false, 1},  // the wrapping
        {&other, "Tap to start", &bold, 50, false, 1},  // another text with the same content
    };
    size_t builds = cache.Builds();
    for (const Change& c : changes) {
        EXPECT_EQ(lines(c.owner, c.text, c.font, c.width, c.wrap).size(), c.lines) << c.text;
        EXPECT_EQ(cache.Builds(), ++builds) << c.text;
        lines(c.owner, c.text, c.font, c.width, c.wrap);
        EXPECT_EQ(cache.Builds(), builds) << "asked again unchanged: " << c.text;
    }
}

TEST(TextLayoutCache, ForgetsTextsNoLongerDrawnAndKeepsTheOthers) {
    TextLayoutCache cache;
    const int shown = 0, hidden = 0, font = 0;
    cache.Lines(&shown, "Level 1", &font, 200, true, Advance);
    cache.Lines(&hidden, "NEW SKIN!", &font, 200, true, Advance);
    // Runs one pass more than kKeepFrames. The hidden text is not asked for in any of them, while
    // asking each time keeps the shown one.
    for (uint64_t frame = 0; frame <= TextLayoutCache::kKeepFrames; ++frame) {
        cache.EndFrame();
        cache.Lines(&shown, "Level 1", &font, 200, true, Advance);
    }
    EXPECT_EQ(cache.Size(), 1u);  // the hidden one went; the drawn one was kept throughout
    EXPECT_EQ(cache.Builds(), 2u);
    // A text hidden for a moment stays.
    cache.Lines(&hidden, "NEW SKIN!", &font, 200, true, Advance);
    cache.EndFrame();
    cache.EndFrame();
    cache.Lines(&hidden, "NEW SKIN!", &font, 200, true, Advance);
    // The third build laid the hidden text out again after it had been dropped; the last request
    // found it kept.
    EXPECT_EQ(cache.Builds(), 3u);
}

}  // namespace
}  // namespace kl
