/*
 * Stores one colour number per pixel and resolves it to RGB only when a picture is taken. Pixel
 * values are written by set and fillRect, which keep them in 0-15 and update changed_, revision_
 * and dirty_ only where a value really differs. The palette is separate state: paletteMap and
 * registers are public, so code that writes them directly must call markAllDirty itself for a host
 * that follows dirty_. toRgb looks up the 16 colours once per call, then copies them out pixel by
 * pixel.
 */
#include "platform/Framebuffer.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace korvan {

namespace {

// EGA register layout, 6 bits rgbRGB: bits 0-2 add 2/3 of blue, green, red; bits 3-5 add 1/3.
Rgb egaColour(int reg) {
    // Register 20 (binary 010100) has bits 2 and 4 set: red 170, green 85, blue 0, which is brown.
    auto component = [reg](int high, int low) {
        return static_cast<std::uint8_t>(((reg >> high) & 1) * 170 + ((reg >> low) & 1) * 85);
    };
    return Rgb{component(2, 5), component(1, 4), component(0, 3)};
}

// How many of the count pixels at row differ from value, eight at a time: a screen's worth
// of fills that change nothing (the idle loops' redraws) is then cheap to see through.
std::size_t countDiffering(const std::uint8_t* row, std::size_t count, std::uint8_t value) {
    constexpr std::uint64_t kEachByte = 0x0101010101010101u;
    // With its top bit masked off, a byte plus 0x7f is at most 0xfe, so no carry reaches its
    // neighbour; OR-ing x back in catches bytes whose only difference is the top bit.
    constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fu;
    const std::uint64_t pattern = kEachByte * value;
    std::size_t differing = 0;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t word;
        // Copied rather than read through a cast pointer, because row + i may be unaligned.
        std::memcpy(&word, row + i, sizeof word);
        const std::uint64_t x = word ^ pattern;
        // The top bit of each byte that is not 0, then those bits added up in the top byte.
        const std::uint64_t nonZero = (((x & kLow7) + kLow7) | x) & ~kLow7;
        // Each differing byte contributes a 1 and the sum is at most 8, so it fits the top byte:
        // three differing pixels give 3.
        differing += static_cast<std::size_t>(((nonZero >> 7) * kEachByte) >> 56);
    }
    for (; i < count; ++i) differing += row[i] != value ? 1 : 0;
    return differing;
}

constexpr std::array<std::int8_t, 16> kDefaultMap{0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

}  // namespace

void PixelRect::add(int x, int y) {
    // Min and max against the default corners would drag the rectangle to 0, so the first point
    // replaces them.
    if (empty()) {
        *this = {x, y, x, y};
        return;
    }
    left = std::min(left, x);
    top = std::min(top, y);
    right = std::max(right, x);
    bottom = std::max(bottom, y);
}

void PixelRect::add(const PixelRect& other) {
    // Without this, the -1 corners of a default rectangle would stretch the bounds off the screen.
    if (other.empty()) return;
    add(other.left, other.top);
    add(other.right, other.bottom);
}

Framebuffer::Framebuffer() : pixels_{} { resetPalette(); }

// Leaves pixels_ unwritten; in storage that is not zeroed, toRgb would index its 16-entry table
// with garbage.
Framebuffer::Framebuffer(InZeroedStorage) { resetPalette(); }

void Framebuffer::set(int x, int y, int colour) {
    if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return;
    auto& pixel = pixels_[static_cast<std::size_t>(y * kScreenWidth + x)];
    // The mask is what lets toRgb index 16 colours unchecked: 17 is stored as 1.
    const auto value = static_cast<std::uint8_t>(colour & 15);
    if (pixel == value) return;
    pixel = value;
    changed_ = true;
    ++revision_;
    dirty_.add(x, y);
}

int Framebuffer::get(int x, int y) const {
    if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return 0;
    return pixels_[static_cast<std::size_t>(y * kScreenWidth + x)];
}

void Framebuffer::fill(int colour) { fillRect(0, 0, kScreenWidth - 1, kScreenHeight - 1, colour); }

void Framebuffer::fillRect(int left, int top, int right, int bottom, int colour) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, kScreenWidth - 1);
    bottom = std::min(bottom, kScreenHeight - 1);
    // A negative width would turn into a huge size_t below; top > bottom needs no test, as the
    // loop then never runs.
    if (left > right) return;
    for (int y = top; y <= bottom; ++y) {
        const auto value = static_cast<std::uint8_t>(colour & 15);
        std::uint8_t* row = pixels_.data() + y * kScreenWidth;
        const std::size_t differing = countDiffering(row + left, static_cast<std::size_t>(right - left + 1), value);
        if (differing == 0) continue;
        std::memset(row + left, value, static_cast<std::size_t>(right - left + 1));
        changed_ = true;
        revision_ += static_cast<std::uint64_t>(differing);
        // The row's whole span is marked even if one pixel differed, while revision_ counts only
        // the differing ones.
        dirty_.add(PixelRect{left, y, right, y});
    }
}

void Framebuffer::resetPalette() {
    paletteMap = kDefaultMap;
    for (int reg = 0; reg < 64; ++reg) registers[static_cast<std::size_t>(reg)] = egaColour(reg);
    // No pixel value changes here, so changed_ and revision_ stay as they are.
    markAllDirty();
}

Rgb Framebuffer::colourOf(int colourNumber) const {
    // Entries are signed bytes that anyone may set; the mask keeps the index within the 64
    // registers.
    const int reg = paletteMap[static_cast<std::size_t>(colourNumber & 15)] & 63;
    return registers[static_cast<std::size_t>(reg)];
}

std::array<Rgb, 16> Framebuffer::colours() const {
    std::array<Rgb, 16> resolved;
    for (int c = 0; c < 16; ++c) resolved[static_cast<std::size_t>(c)] = colourOf(c);
    return resolved;
}

void Framebuffer::toRgb(std::span<std::uint8_t> out) const { toRgb(out, kWholeScreen); }

void Framebuffer::toRgb(std::span<std::uint8_t> out, const PixelRect& area) const {
    // The buffer must hold the whole picture even for a small area, and area must lie on the
    // screen, as it is not clipped.
    assert(out.size() >= pixels_.size() * 3);
    if (area.empty()) return;
    const std::array<Rgb, 16> resolved = colours();
    for (int y = area.top; y <= area.bottom; ++y) {
        const std::size_t first = static_cast<std::size_t>(y * kScreenWidth + area.left);
        const std::size_t count = static_cast<std::size_t>(area.right - area.left + 1);
        // An area starting at (2, 1) has first = 642, so its output begins at byte 1926.
        std::uint8_t* o = out.data() + first * 3;
        for (std::size_t i = first; i < first + count; ++i) {
            const Rgb& rgb = resolved[pixels_[i]];
            *o++ = rgb.r;
            *o++ = rgb.g;
            *o++ = rgb.b;
        }
    }
}

}  // namespace korvan
