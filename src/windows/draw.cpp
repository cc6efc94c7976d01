/*
 * Wraps the graphics library for palette changes and formatted text. getTime and getDate go
 * through TextOut, whose single static buffer holds the result, so each call overwrites the text
 * returned by the one before.
 */
#include "windows/draw.h"

#include <cstdarg>
#include <cstdio>

#include "platform/graphics.h"

namespace korvan {

int newcolor(int number, int red, int green, int blue)
{
    // 7, 8 and 15 carry every frame and light edge; out-of-range entries name no register.
    if (number == 7 || number == 8 || number == 15 || number < 0 || number > 15)
        return number;
    palettetype palette{};
    getpalette(&palette);
    // setrgbpalette takes a colour register, which the palette looks up for the entry.
    setrgbpalette(palette.colors[number], red, green, blue);
    return number;
}

const char* TextOut(int x, int y, const char* pt, ...)
{
    static char text[kTextOutLimit + 1];
    // An earlier result cannot serve as an argument, since the same buffer is cut here.
    text[0] = '\0';
    if (pt != nullptr) {
        va_list args;
        va_start(args, pt);
        std::vsnprintf(text, sizeof text, pt, args);
        va_end(args);
    }
    outtextxy(x, y, text);
    return text;
}

std::tm localNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

const char* getTime(int x, int y, const std::tm& now)
{
    return TextOut(x, y, "%02d:%02d:%02d", now.tm_hour, now.tm_min, now.tm_sec);
}

const char* getDate(int x, int y, const std::tm& now)
{
    // tm_mon counts from 0 and tm_year from 1900: 11 and 126 print as 12 and 2026.
    return TextOut(x, y, "%02d:%02d:%04d", now.tm_mday, now.tm_mon + 1, now.tm_year + 1900);
}

}  // namespace korvan
