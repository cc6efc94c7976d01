#include "platform/Framebuffer.h"

#include <algorithm>
#include <cassert>

namespace korvan {

namespace {

// EGA register layout, 6 bits rgbRGB: bits 0-2 add 2/3 of blue, green, red; bits 3-5 add 1/3.
Rgb egaColour(int reg) {
    auto component = [reg](int high, int low) {
        return static_cast<std::uint8_t>(((reg >> high) & 1) * 170 + ((reg >> low) & 1) * 85);
    };
    return Rgb{component(2, 5), component(1, 4), component(0, 3)};
}

constexpr std::array<std::int8_t, 16> kDefaultMap{0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

}  // namespace

Framebuffer::Framebuffer() { resetPalette(); }

void Framebuffer::set(int x, int y, int colour) {
    if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return;
    auto& pixel = pixels_[static_cast<std::size_t>(y * kScreenWidth + x)];
    const auto value = static_cast<std::uint8_t>(colour & 15);
    changed_ |= pixel != value;
    pixel = value;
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
    if (left > right) return;
    for (int y = top; y <= bottom; ++y) {
        const auto value = static_cast<std::uint8_t>(colour & 15);
        const auto row = pixels_.begin() + y * kScreenWidth;
        changed_ |= std::any_of(row + left, row + right + 1, [value](std::uint8_t p) { return p != value; });
        std::fill(row + left, row + right + 1, value);
    }
}

void Framebuffer::resetPalette() {
    paletteMap = kDefaultMap;
    for (int reg = 0; reg < 64; ++reg) registers[static_cast<std::size_t>(reg)] = egaColour(reg);
}

Rgb Framebuffer::colourOf(int colourNumber) const {
    const int reg = paletteMap[static_cast<std::size_t>(colourNumber & 15)] & 63;
    return registers[static_cast<std::size_t>(reg)];
}

void Framebuffer::toRgb(std::span<std::uint8_t> out) const {
    assert(out.size() >= pixels_.size() * 3);
    std::array<Rgb, 16> resolved;
    for (int c = 0; c < 16; ++c) resolved[static_cast<std::size_t>(c)] = colourOf(c);
    std::uint8_t* o = out.data();
    for (std::uint8_t p : pixels_) {
        const Rgb& rgb = resolved[p];
        *o++ = rgb.r;
        *o++ = rgb.g;
        *o++ = rgb.b;
    }
}

}  // namespace korvan
