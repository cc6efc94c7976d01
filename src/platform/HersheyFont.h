// A stroked font read from a Hershey ".jhf" file, as Debian's hershey-fonts-data ships them.
//
// Each glyph is a line: a 5-character number, a 3-character count of coordinate pairs, then
// the pairs; a long glyph wraps onto the following lines. A pair is two characters, each a
// coordinate plus 'R' (so 'R' is 0); the first pair gives the glyph's left and right edges,
// " R" lifts the pen. y grows downward. The glyphs stand for the codes 32, 33, ... in order.
// The largest font, timesrb.jhf, is 40 KB: a file above 1 MiB is not a font.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvan {

struct LoadedFont;

class HersheyFont {
public:
    struct Point {
        int x, y;
    };
    struct Glyph {
        int left = 0, right = 0;
        std::vector<std::vector<Point>> strokes;
        int advance() const { return right - left; }
    };

    static LoadedFont load(const std::filesystem::path& file);
    // The font in a file's text; nothing when it is not a Hershey font.
    static std::optional<HersheyFont> parse(std::string_view text);

    // The glyph of a character code, or nothing for a code the font does not have.
    const Glyph* glyph(unsigned char code) const;
    // The capital height, measured on 'H': its top and its baseline.
    int capTop() const { return capTop_; }
    int baseline() const { return baseline_; }

private:
    std::vector<Glyph> glyphs_;
    int capTop_ = 0, baseline_ = 0;
};

// A font, or why there is none: `problem` is empty when the file does not exist, and
// otherwise names the file and what is wrong with it (not readable, not a regular file,
// larger than a font can be, not a Hershey font).
struct LoadedFont {
    std::optional<HersheyFont> font;
    std::string problem;
};

}  // namespace korvan
