// BGI-style graphics over the emulated framebuffer, under the BGI names the program uses.
//
// Coordinates are screen pixels, origin top-left; rectangles include both corners. Drawing
// outside the screen is clipped. Every call takes the machine lock, so a host thread may
// take pictures at any time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include <filesystem>

namespace korvan {

enum : int { DETECT = 0, VGA = 9, VGAHI = 2 };
enum : int { DEFAULT_FONT = 0, TRIPLEX_FONT = 1, COMPLEX_FONT = 8 };
enum : int { HORIZ_DIR = 0, VERT_DIR = 1 };
enum : int { USER_CHAR_SIZE = 0 };
enum : int { LEFT_TEXT = 0, CENTER_TEXT = 1, RIGHT_TEXT = 2 };
enum : int { BOTTOM_TEXT = 0, TOP_TEXT = 2 };
enum : int { SOLID_LINE = 0 };
enum : int { EMPTY_FILL = 0, SOLID_FILL = 1 };
enum : int { NORM_WIDTH = 1, THICK_WIDTH = 3 };

struct palettetype {
    unsigned char size;
    signed char colors[16];
};

// Where stroked-font files are looked for, in order (default: the working directory, then
// Debian's hershey-fonts-data directory).
void setFontSearchPath(std::vector<std::filesystem::path> dirs);

void initgraph(int driver, int mode, const char* path);
void closegraph();
bool graphicsActive();
int getmaxx();
int getmaxy();
void cleardevice();

void setcolor(int colour);
int getcolor();
void setlinestyle(int style, unsigned pattern, int thickness);
void setfillstyle(int pattern, int colour);
void putpixel(int x, int y, int colour);
int getpixel(int x, int y);
void line(int x1, int y1, int x2, int y2);
void rectangle(int left, int top, int right, int bottom);
void bar(int left, int top, int right, int bottom);

void settextstyle(int font, int direction, int charsize);
void setusercharsize(int multx, int divx, int multy, int divy);
void settextjustify(int horiz, int vert);
void outtextxy(int x, int y, const char* text);
int textwidth(const char* text);
int textheight(const char* text);

// Grows whenever a pixel changes value: equal readings mean the screen's pixels are the same.
std::uint64_t screenRevision();

void getpalette(palettetype* palette);
// Components are 0-255 (see the scale note in graphics.cpp).
void setrgbpalette(int colornum, int red, int green, int blue);

}  // namespace korvan
