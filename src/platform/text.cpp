// Text: the built-in 8 x 8 font and the stroked Hershey fonts, sizes, directions and
// justification.
//
// Readings of BGI that this screen relies on:
// - Fonts: 0 is the built-in font; 1 (triplex) and 8 (complex) are the Roman triplex and
//   duplex Hershey fonts; the other BGI numbers up to 10 take the nearest Hershey face. A
//   font above 10, or one whose file cannot be read, leaves the built-in font at size 1.
// - Stroked sizes 1-10 scale the font's normal size (size 4) by 3/5, 2/3, 3/4, 1, 4/3,
//   5/3, 2, 5/2, 3, 4. At the normal size a Hershey unit is 1.1 pixels, so a capital is
//   23 pixels tall and the main screen's banner in triplex size 6 fits the screen.
// - setusercharsize scales the normal size of a stroked font by its two fractions; the
//   built-in font has no user size and draws at size 1 then.
// - The text box is textwidth x textheight. Left, centre and right put the reference point
//   at the box's left edge, its middle (x - width / 2) or just past its right edge
//   (x - width); top, centre and bottom likewise (y, y - height / 2, y - height). A stroked
//   font's box runs from the top of its capitals to its baseline; descenders hang below.
// - Vertical text is the horizontal text turned 90 degrees counter-clockwise: it reads
//   upward, the glyphs' tops facing left. Its box is textheight wide and textwidth tall and
//   is justified the same way on the screen's axes, so left and top justified vertical text
//   has its box's top-left corner at the reference point and ends there, at the top.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/HersheyFont.h"
#include "platform/font8x8.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "platform/machine_parts.h"

namespace korvan {

namespace {

using Guard = std::lock_guard<std::mutex>;

constexpr double kUnitPixels = 1.1;
constexpr std::array<std::array<int, 2>, 10> kSizeFactors{
    {{3, 5}, {2, 3}, {3, 4}, {1, 1}, {4, 3}, {5, 3}, {2, 1}, {5, 2}, {3, 1}, {4, 1}}};
constexpr std::array<const char*, 11> kFontFiles{
    nullptr,         "rowmant.jhf", "rowmans.jhf", "futural.jhf",   "gothiceng.jhf", "scripts.jhf",
    "rowmans.jhf",   "scriptc.jhf", "timesr.jhf",  "rowmand.jhf",    "timesrb.jhf"};

std::vector<std::filesystem::path> searchPath{".", "/usr/share/hershey-fonts"};
// Every font tried so far, read or not (null): settextstyle runs on every caption redraw.
std::map<int, std::shared_ptr<const HersheyFont>> fonts;

const HersheyFont* strokedFont(int number) {
    if (number < 1 || number >= static_cast<int>(kFontFiles.size())) return nullptr;
    auto found = fonts.find(number);
    if (found == fonts.end()) {
        std::shared_ptr<const HersheyFont> font;
        for (const auto& dir : searchPath) {
            LoadedFont loaded = HersheyFont::load(dir / kFontFiles[static_cast<std::size_t>(number)]);
            if (loaded.font) {
                font = std::make_shared<const HersheyFont>(std::move(*loaded.font));
                break;
            }
            // A file in the font's place that cannot be used is worth a word; the search goes on.
            if (!loaded.problem.empty())
                std::fprintf(stderr, "korvan: font %s; using the next font directory\n", loaded.problem.c_str());
        }
        found = fonts.emplace(number, std::move(font)).first;
    }
    return found->second.get();
}

// How the current text style draws: the font and its horizontal and vertical scale.
struct Style {
    const HersheyFont* font = nullptr;  // null: the built-in font
    int bitmapScale = 1;
    double scaleX = 1, scaleY = 1;
};

Style currentStyle() {
    const GraphicsState& s = graphicsState();
    Style style;
    style.font = s.font == 0 ? nullptr : strokedFont(s.font);
    if (!style.font) {
        style.bitmapScale = s.charSize == 0 ? 1 : s.charSize;
        return style;
    }
    if (s.charSize == 0) {
        style.scaleX = kUnitPixels * s.multX / s.divX;
        style.scaleY = kUnitPixels * s.multY / s.divY;
    } else {
        const auto& f = kSizeFactors[static_cast<std::size_t>(s.charSize - 1)];
        style.scaleX = style.scaleY = kUnitPixels * f[0] / f[1];
    }
    return style;
}

int strokedUnits(const HersheyFont& font, const unsigned char* text) {
    int units = 0;
    for (; *text; ++text)
        if (const auto* g = font.glyph(*text)) units += g->advance();
    return units;
}

int widthOf(const Style& style, const char* text) {
    if (!text) return 0;
    const auto* t = reinterpret_cast<const unsigned char*>(text);
    if (!style.font) return static_cast<int>(std::strlen(text)) * 8 * style.bitmapScale;
    return static_cast<int>(std::lround(strokedUnits(*style.font, t) * style.scaleX));
}

int heightOf(const Style& style) {
    if (!style.font) return 8 * style.bitmapScale;
    return static_cast<int>(std::lround((style.font->baseline() - style.font->capTop()) * style.scaleY));
}

// Maps a point of the text box, u along the reading direction and v across it downward,
// to the screen.
struct Placement {
    int left, top, width;
    bool vertical;
    void plot(int u, int v, int colour) const {
        if (vertical)
            screenBuffer().set(left + v, top + width - 1 - u, colour);
        else
            screenBuffer().set(left + u, top + v, colour);
    }
    void stroke(int u1, int v1, int u2, int v2, int colour) const {
        if (vertical)
            drawLine(left + v1, top + width - 1 - u1, left + v2, top + width - 1 - u2, colour);
        else
            drawLine(left + u1, top + v1, left + u2, top + v2, colour);
    }
};

int justified(int reference, int extent, int justify, bool endIsZero) {
    // Horizontal: 0 left, 1 centre, 2 right. Vertical: 0 bottom, 1 centre, 2 top.
    const int atStart = endIsZero ? 2 : 0;
    if (justify == 1) return reference - extent / 2;
    return justify == atStart ? reference : reference - extent;
}

void drawBitmapText(const Placement& at, const char* text, int scale, int colour) {
    int u0 = 0;
    for (const auto* c = reinterpret_cast<const unsigned char*>(text); *c; ++c, u0 += 8 * scale)
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 8; ++col)
                if (kFont8x8[*c][row] & (0x80 >> col))
                    for (int dv = 0; dv < scale; ++dv)
                        for (int du = 0; du < scale; ++du) at.plot(u0 + col * scale + du, row * scale + dv, colour);
}

void drawStrokedText(const Placement& at, const char* text, const Style& style, int colour) {
    const HersheyFont& font = *style.font;
    int pen = 0;
    for (const auto* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
        const auto* g = font.glyph(*c);
        if (!g) continue;
        auto u = [&](int x) { return static_cast<int>(std::lround((pen + x - g->left) * style.scaleX)); };
        auto v = [&](int y) { return static_cast<int>(std::lround((y - font.capTop()) * style.scaleY)); };
        for (const auto& stroke : g->strokes) {
            if (stroke.size() == 1) at.plot(u(stroke[0].x), v(stroke[0].y), colour);
            for (std::size_t i = 1; i < stroke.size(); ++i)
                at.stroke(u(stroke[i - 1].x), v(stroke[i - 1].y), u(stroke[i].x), v(stroke[i].y), colour);
        }
        pen += g->advance();
    }
}

}  // namespace

void setFontSearchPath(std::vector<std::filesystem::path> dirs) {
    Guard guard(machineLock());
    searchPath = std::move(dirs);
    fonts.clear();
}

void settextstyle(int font, int direction, int charsize) {
    Guard guard(machineLock());
    GraphicsState& s = graphicsState();
    s.direction = direction == VERT_DIR ? VERT_DIR : HORIZ_DIR;
    if (font != DEFAULT_FONT && strokedFont(font)) {
        s.font = font;
        s.charSize = std::clamp(charsize, 0, 10);
    } else {
        s.font = DEFAULT_FONT;
        s.charSize = font == DEFAULT_FONT ? std::clamp(charsize, 1, 10) : 1;
    }
}

void setusercharsize(int multx, int divx, int multy, int divy) {
    if (multx <= 0 || divx <= 0 || multy <= 0 || divy <= 0) return;
    Guard guard(machineLock());
    GraphicsState& s = graphicsState();
    s.multX = multx, s.divX = divx, s.multY = multy, s.divY = divy;
    s.charSize = USER_CHAR_SIZE;
}

void settextjustify(int horiz, int vert) {
    Guard guard(machineLock());
    graphicsState().horizJustify = std::clamp(horiz, 0, 2);
    graphicsState().vertJustify = std::clamp(vert, 0, 2);
}

int textwidth(const char* text) {
    Guard guard(machineLock());
    return widthOf(currentStyle(), text);
}

int textheight(const char*) {
    Guard guard(machineLock());
    return heightOf(currentStyle());
}

void outtextxy(int x, int y, const char* text) {
    if (!text || !*text) return;
    {
        Guard guard(machineLock());
        const GraphicsState& s = graphicsState();
        const Style style = currentStyle();
        const int w = widthOf(style, text);
        const int h = heightOf(style);
        const bool vertical = s.direction == VERT_DIR;
        const Placement at{justified(x, vertical ? h : w, s.horizJustify, false),
                           justified(y, vertical ? w : h, s.vertJustify, true), w, vertical};
        if (style.font)
            drawStrokedText(at, text, style, s.colour);
        else
            drawBitmapText(at, text, style.bitmapScale, s.colour);
        if (screenBuffer().takeChanged()) markFrameChanged();
    }
}

}  // namespace korvan
