// The built-in 8 x 8 bitmap font: one glyph for each of the 256 character codes, shaped
// after the PC's code page 437 (letters, digits and signs, accented letters, the line and
// box pieces, shades and blocks, Greek letters and signs).
#pragma once

#include <cstdint>

namespace korvan {

// Row by row from the top; bit 7 of each row is the leftmost pixel.
extern const std::uint8_t kFont8x8[256][8];

}  // namespace korvan
