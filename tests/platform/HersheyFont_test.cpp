#include "platform/HersheyFont.h"

#include <fstream>

#include <gtest/gtest.h>

namespace korvan {
namespace {

class HersheyFontTest : public ::testing::Test {
protected:
    std::filesystem::path write(const std::string& text) {
        const auto file = std::filesystem::path(::testing::TempDir()) / "korvan_test.jhf";
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
};

// ' ' (empty, 16 wide) then '!' (a dot) then '"' (two strokes, wrapped onto a second line).
const char* const kSmallFont =
    " 3199  1JZ\n"
    " 3214  2MXRR\r\n"
    " 3215  6H\\LLLN RPL\n"
    "PN\n";

// kSmallFont, empty glyphs up to 'G', and an 'H' of one stroke from y -9 to 9.
std::string fontUpToH() {
    std::string text = kSmallFont;
    for (char c = '#'; c < 'H'; ++c) text += " 3199  1JZ\n";
    return text + " 3216  3H\\LIL[\n";
}

TEST_F(HersheyFontTest, ReadsGlyphsStrokesAndWrappedLines) {
    const auto font = HersheyFont::load(write(fontUpToH()));
    ASSERT_TRUE(font);
    ASSERT_TRUE(font->glyph(' '));
    EXPECT_EQ(font->glyph(' ')->advance(), 16);
    EXPECT_TRUE(font->glyph(' ')->strokes.empty());
    ASSERT_EQ(font->glyph('!')->strokes.size(), 1u);
    EXPECT_EQ(font->glyph('!')->strokes[0].size(), 1u);
    const auto* quote = font->glyph('"');
    ASSERT_EQ(quote->strokes.size(), 2u);
    EXPECT_EQ(quote->strokes[1][1].x, -2);
    EXPECT_EQ(quote->strokes[1][1].y, -4);
    EXPECT_EQ(font->capTop(), -9);
    EXPECT_EQ(font->baseline(), 9);
    EXPECT_EQ(font->glyph('I'), nullptr);  // glyphs run out: not there
}

TEST_F(HersheyFontTest, CapitalHeightIsMeasuredOnH) {
    const auto font = HersheyFont::load("/usr/share/hershey-fonts/rowmant.jhf");
    ASSERT_TRUE(font);
    EXPECT_EQ(font->capTop(), -12);
    EXPECT_EQ(font->baseline(), 9);
    EXPECT_EQ(font->glyph(200), nullptr);
}

TEST_F(HersheyFontTest, RefusesWhatIsNotAFont) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"no H", kSmallFont},
        {"text", "hello, world\n"},
        {"cut short", fontUpToH() + " 3199  9JZRR\n"},
        {"bad count", fontUpToH() + " 3199  xJZ\n"},
    };
    for (const auto& c : cases) EXPECT_FALSE(HersheyFont::load(write(c.text))) << c.name;
    EXPECT_FALSE(HersheyFont::load("/nonexistent/rowmant.jhf"));
}

}  // namespace
}  // namespace korvan
