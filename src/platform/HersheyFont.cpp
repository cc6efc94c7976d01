/*
 * Turns the text of a font file into stroke lists, stored so that a glyph's index is its character
 * code minus 32. load reads the file under a size limit and passes the text to parse, which joins
 * wrapped lines into one record, has parseGlyph decode it, and gives up on the whole font at the
 * first malformed record. Measuring 'H' comes last, because it needs the finished glyph list.
 */
#include "platform/HersheyFont.h"

#include <algorithm>
#include <sstream>
#include <string>

#include "platform/readRegularFile.h"

namespace korvan {

namespace {

constexpr unsigned char kFirstCode = 32;
constexpr std::size_t kLargestFont = kMiB;

// Blanks may surround the digits but not split them: "  12" gives 12, "1 2" nothing. Callers pass
// at most five characters, so value cannot overflow.
std::optional<int> number(const std::string& text) {
    int value = 0;
    bool digits = false;
    for (char c : text) {
        if (c == ' ') {
            if (digits) return std::nullopt;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        digits = true;
    }
    if (!digits) return std::nullopt;
    return value;
}

// Needs at least one pair; parse ensures this by refusing counts below 1. The pair "MW" gives left
// -5 and right 5, an advance of 10.
std::optional<HersheyFont::Glyph> parseGlyph(const std::string& pairs) {
    HersheyFont::Glyph glyph;
    glyph.left = pairs[0] - 'R';
    glyph.right = pairs[1] - 'R';
    std::vector<HersheyFont::Point> stroke;
    for (std::size_t i = 2; i + 1 < pairs.size(); i += 2) {
        if (pairs[i] == ' ' && pairs[i + 1] == 'R') {
            if (!stroke.empty()) glyph.strokes.push_back(std::move(stroke));
            // A moved-from vector has unspecified contents, so it is cleared before the next
            // stroke.
            stroke.clear();
            continue;
        }
        if (pairs[i] < ' ' || pairs[i + 1] < ' ') return std::nullopt;
        stroke.push_back({pairs[i] - 'R', pairs[i + 1] - 'R'});
    }
    if (!stroke.empty()) glyph.strokes.push_back(std::move(stroke));
    return glyph;
}

}  // namespace

LoadedFont HersheyFont::load(const std::filesystem::path& file) {
    const FileRead read = readRegularFile(file, kLargestFont);
    if (!read.bytes) return {std::nullopt, read.missing ? std::string() : read.error};
    std::optional<HersheyFont> font = parse(*read.bytes);
    if (!font) return {std::nullopt, file.string() + ": not a Hershey font"};
    return {std::move(font), {}};
}

std::optional<HersheyFont> HersheyFont::parse(std::string_view text) {
    std::istringstream lines{std::string(text)};

    HersheyFont font;
    std::string line;
    while (std::getline(lines, line)) {
        std::erase(line, '\r');
        if (line.find_first_not_of(' ') == std::string::npos) continue;
        if (line.size() < 8) return std::nullopt;
        const auto count = number(line.substr(5, 3));
        if (!number(line.substr(0, 5)) || !count || *count < 1) return std::nullopt;
        std::string pairs = line.substr(8);
        // The count includes the edge pair: 9 means 18 characters, the edges and eight pairs of
        // strokes or pen lifts.
        const std::size_t wanted = static_cast<std::size_t>(*count) * 2;
        while (pairs.size() < wanted && std::getline(lines, line)) {
            std::erase(line, '\r');
            pairs += line;
        }
        if (pairs.size() < wanted) return std::nullopt;
        // Anything after the counted pairs, such as trailing blanks, is dropped.
        pairs.resize(wanted);
        auto glyph = parseGlyph(pairs);
        if (!glyph) return std::nullopt;
        font.glyphs_.push_back(std::move(*glyph));
    }

    // 'H' is code 72, index 40, so a font of fewer than 41 glyphs is refused here.
    const Glyph* h = font.glyph('H');
    if (!h || h->strokes.empty()) return std::nullopt;
    // parseGlyph keeps no empty stroke, so the first point exists.
    font.capTop_ = font.baseline_ = h->strokes[0][0].y;
    for (const auto& stroke : h->strokes)
        for (const Point& p : stroke) {
            font.capTop_ = std::min(font.capTop_, p.y);
            font.baseline_ = std::max(font.baseline_, p.y);
        }
    // A flat 'H' is refused, so the baseline is at least 1 below the top.
    if (font.baseline_ <= font.capTop_) return std::nullopt;
    return font;
}

// The pointer refers into glyphs_ and is valid only while this font lives unmodified.
const HersheyFont::Glyph* HersheyFont::glyph(unsigned char code) const {
    if (code < kFirstCode || code - kFirstCode >= static_cast<int>(glyphs_.size())) return nullptr;
    return &glyphs_[code - kFirstCode];
}

}  // namespace korvan
