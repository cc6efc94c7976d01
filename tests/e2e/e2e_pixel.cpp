// Prints the colour of one pixel of a PNG file as "R G B": how the end-to-end test reads
// its screenshot.
//
//   e2e_pixel FILE.png X Y
#include <cstdio>
#include <cstdlib>

#include "host/headless/Png.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: e2e_pixel FILE.png X Y\n");
        return 2;
    }
    const korvan::PngRead read = korvan::readPng(argv[1]);
    if (!read.image) {
        std::fprintf(stderr, "e2e_pixel: %s\n", read.error.c_str());
        return 2;
    }
    const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
    if (x < 0 || y < 0 || x >= read.image->width || y >= read.image->height) {
        std::fprintf(stderr, "e2e_pixel: (%d, %d) is outside the picture\n", x, y);
        return 2;
    }
    const auto* p = &read.image->rgb[(static_cast<std::size_t>(y) * read.image->width + x) * 3];
    std::printf("%d %d %d\n", p[0], p[1], p[2]);
    return 0;
}
