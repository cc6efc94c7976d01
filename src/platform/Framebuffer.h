// The emulated VGA card's memory: 640 x 480 colour numbers (0-15) and the palette.
//
// A colour number names one of 16 palette entries; each entry names one of 64 hardware
// registers; each register holds an RGB triple. Colours are resolved only when a picture is
// taken (toRgb), so re-programming a register recolours everything already drawn in it, as
// the VGA DAC did.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>

namespace korvan {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;

// A rectangle of pixels, both corners included; empty when right < left.
struct PixelRect {
    int left = 0, top = 0, right = -1, bottom = -1;
    bool empty() const { return right < left || bottom < top; }
    void add(int x, int y);
    void add(const PixelRect& other);
    bool operator==(const PixelRect&) const = default;
};

inline constexpr PixelRect kWholeScreen{0, 0, kScreenWidth - 1, kScreenHeight - 1};

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

class Framebuffer {
public:
    Framebuffer();
    // For a framebuffer of static storage, which is all 0 before any constructor runs: its
    // 300 KB are not written again at start-up (a page fault for every 4 KB before main).
    struct InZeroedStorage {};
    explicit Framebuffer(InZeroedStorage);

    // Pixels outside the screen are ignored on write and read as 0.
    void set(int x, int y, int colour);
    int get(int x, int y) const;
    void fill(int colour);
    // Both corners included, left <= right and top <= bottom; clipped to the screen.
    void fillRect(int left, int top, int right, int bottom, int colour);

    // Entry -> register map (what getpalette reports) and the registers themselves.
    // Defaults: the standard EGA set, entries 0..15 -> registers 0,1,2,3,4,5,20,7,56..63.
    std::array<std::int8_t, 16> paletteMap{};
    std::array<Rgb, 64> registers{};
    void resetPalette();
    Rgb colourOf(int colourNumber) const;
    // What each of the 16 colour numbers shows now.
    std::array<Rgb, 16> colours() const;

    // The picture as packed RGB, 3 bytes a pixel, row by row (640 * 480 * 3 bytes).
    void toRgb(std::span<std::uint8_t> out) const;
    // Only the pixels of area, into the same places of a whole picture.
    void toRgb(std::span<std::uint8_t> out, const PixelRect& area) const;

    const std::uint8_t* data() const { return pixels_.data(); }

    // True when a pixel changed value since the last call. Drawing that repaints what is
    // already there (the idle loops' hover redraws) changes nothing, so no frame is presented.
    bool takeChanged() { return std::exchange(changed_, false); }
    // Grows by one for every pixel that changes value: two equal readings mean not one pixel
    // differs between them.
    std::uint64_t revision() const { return revision_; }
    // The pixels changed since the last call (or marked with markAllDirty), for a host that
    // shows only what changed.
    PixelRect takeDirty() { return std::exchange(dirty_, PixelRect{}); }
    // Every pixel looks different although none changed value (the palette was reprogrammed).
    void markAllDirty() { dirty_ = kWholeScreen; }

private:
    std::array<std::uint8_t, kScreenWidth * kScreenHeight> pixels_;  // all 0 from either constructor
    bool changed_ = true;
    std::uint64_t revision_ = 0;
    PixelRect dirty_ = kWholeScreen;
};

}  // namespace korvan
