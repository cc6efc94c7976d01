// The push button: a 3-D rectangle with a centred caption, drawn raised (add) or pressed
// (cbutton). clicked and mouse test the position of the last mouse poll (m.x, m.y) and never
// poll again. mouse remembers the caption it drew, so an idle loop that calls it on every
// pass draws only when the hover state changes or something else drew on the screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "windows/Option.h"

namespace korvan {

// A button's col that stands for the colour just outside its top-left corner.
inline constexpr int kFaceBehind = 256;

class Button : public Option {
public:
    const char* z;         // the caption, held by pointer
    std::int16_t updep;    // light edge colour
    std::int16_t dndep;    // dark edge colour

    // At (0, 0), 100 x 20, face kFaceBehind, built-in font, black caption.
    Button(const char* what, int dn, int up);

    bool add();            // the raised look with its caption; true
    int cbutton();         // the pressed look with its caption; 0
    void text(int color);  // the caption alone, in color
    // On a hit: pressed for 200 ms, raised for 200 ms, then true. A miss draws nothing.
    bool clicked();
    // The caption in f while the pointer is on the button, in i otherwise.
    void mouse(int f, int i);

    // px < m.x < px + sx and py < m.y < py + sy: the outline itself is not the button.
    bool hit() const;

private:
    int faceColour() const;

    // A caption as mouse drew it, and the screen's revision just after.
    struct ShownCaption {
        int colour, x, y, font, direction, size;
        std::string text;
        std::uint64_t revision;
        bool operator==(const ShownCaption&) const = default;
    };
    ShownCaption captionIn(int colour) const;
    std::optional<ShownCaption> shown_;
};

}  // namespace korvan
