// Drawing pieces the control panel and the group manager share.
#pragma once

namespace korvan {

class Button;

// Default font, horizontal, size 1, white: how the screens write their notices.
void whiteText(int x, int y, const char* text);
// Black over the work area behind the window, up to `right` columns short of the screen's edge.
void clearWorkArea(int right);
// Size, place and caption colour 8 of a screen button (not yet drawn).
void placeButton(Button& b, int x, int y, int width, int height);

}  // namespace korvan
