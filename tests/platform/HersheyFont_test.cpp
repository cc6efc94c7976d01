/*
 * Checks that Hershey fonts are read from .jhf text into glyphs and strokes, and that anything
 * else is refused with a fitting message. Most tests write a small font to a temporary file and
 * load it. The result holds a font or a problem text, or neither when the file does not exist.
 */
#include "platform/HersheyFont.h"

#include <fstream>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace korvan {
namespace {

class HersheyFontTest : public ::testing::Test {
protected:
    // The file name is the same on each call, so a text must be loaded before the next one is
    // written.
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
    // Glyphs get their characters by their order in the file, starting at the blank. 37 empty ones
    // from '#' to 'G' are needed for the last record to land on 'H'.
    std::string text = kSmallFont;
    for (char c = '#'; c < 'H'; ++c) text += " 3199  1JZ\n";
    return text + " 3216  3H\\LIL[\n";
}

TEST_F(HersheyFontTest, ReadsGlyphsStrokesAndWrappedLines) {
    const auto font = HersheyFont::load(write(fontUpToH())).font;
    ASSERT_TRUE(font);
    ASSERT_TRUE(font->glyph(' '));
    // Coordinates are letters counted from 'R': the bounds "JZ" are -8 and 8, so 16 wide.
    EXPECT_EQ(font->glyph(' ')->advance(), 16);
    EXPECT_TRUE(font->glyph(' ')->strokes.empty());
    ASSERT_EQ(font->glyph('!')->strokes.size(), 1u);
    EXPECT_EQ(font->glyph('!')->strokes[0].size(), 1u);
    const auto* quote = font->glyph('"');
    ASSERT_EQ(quote->strokes.size(), 2u);
    // This point stands on the wrapped line: "PN" is -2 and -4.
    EXPECT_EQ(quote->strokes[1][1].x, -2);
    EXPECT_EQ(quote->strokes[1][1].y, -4);
    // The stroke of 'H' runs from "LI" to "L[", that is from y -9 to 9.
    EXPECT_EQ(font->capTop(), -9);
    EXPECT_EQ(font->baseline(), 9);
    EXPECT_EQ(font->glyph('I'), nullptr);  // glyphs run out: not there
}

TEST_F(HersheyFontTest, CapitalHeightIsMeasuredOnH) {
    // A font installed on the system, so the test needs it at this path.
    const auto font = HersheyFont::load("/usr/share/hershey-fonts/rowmant.jhf").font;
    ASSERT_TRUE(font);
    EXPECT_EQ(font->capTop(), -12);
    EXPECT_EQ(font->baseline(), 9);
    EXPECT_EQ(font->glyph(200), nullptr);
}

TEST_F(HersheyFontTest, RefusesWhatIsNotAFont) {
    // "no H" has good records but nothing to measure the capital height on. "cut short" announces
    // nine pairs, the bounds included, and gives two.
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
    for (const auto& c : cases) {
        const LoadedFont loaded = HersheyFont::load(write(c.text));
        EXPECT_FALSE(loaded.font) << c.name;
        EXPECT_NE(loaded.problem.find("korvan_test.jhf: not a Hershey font"), std::string::npos) << c.name;
    }
    const LoadedFont missing = HersheyFont::load("/nonexistent/rowmant.jhf");
    EXPECT_FALSE(missing.font);
    EXPECT_EQ(missing.problem, "") << "a missing font is no problem, only absent";
}

// What stands in a font's place but cannot be read as one is refused at once, by its kind
// or its size, without reading it.
TEST_F(HersheyFontTest, RefusesFilesThatAreNoFontsWithoutReadingThem) {
    const std::filesystem::path dir = ::testing::TempDir();
    const auto fifo = dir / "korvan_fifo.jhf";
    const auto huge = dir / "korvan_huge.jhf";
    // A FIFO left by an aborted run would make mkfifo fail.
    std::filesystem::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(huge, std::ios::binary) << fontUpToH();
    // The file begins with a good font, so only its size can be the reason for the refusal.
    std::filesystem::resize_file(huge, 100'000'000);  // sparse: no disk used
    const struct {
        std::filesystem::path file;
        const char* problem;
    } cases[] = {
        {fifo, "is a FIFO, not a regular file"},
        {"/dev/zero", "is a character device, not a regular file"},
        {dir, "is a directory, not a regular file"},
        {huge, "is larger than 1 MiB"},
    };
    // Opening a FIFO for reading can block until a writer comes, and /dev/zero has no end, so a
    // loader that read first would hang here.
    for (const auto& c : cases) {
        const LoadedFont loaded = HersheyFont::load(c.file);
        EXPECT_FALSE(loaded.font) << c.file;
        EXPECT_NE(loaded.problem.find(c.file.string() + ": " + c.problem), std::string::npos) << loaded.problem;
    }
    std::filesystem::remove(fifo);
    std::filesystem::remove(huge);
}

}  // namespace
}  // namespace korvan
