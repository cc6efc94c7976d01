// Compares rectangles of a screenshot of the window with the same rectangles of a golden
// picture from the headless host: how the end-to-end flow checks that the real window shows
// what the scenarios show. The window's top-left corner is at (X, Y) in the screenshot and
// every 640 x 480 pixel is SCALE x SCALE screen pixels there, each of which must match.
//
//   e2e_region SHOT.png X Y SCALE GOLDEN.png X0 Y0 X1 Y1 [X0 Y0 X1 Y1 ...]
//
// Rectangles include both corners. Status 0 all match, 1 a pixel differs (named on stdout),
// 2 bad arguments or an unreadable picture.
#include <cstdio>
#include <cstdlib>

#include "host/headless/Png.h"

namespace {

const std::uint8_t* pixel(const korvan::RgbImage& image, int x, int y)
{
    return &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 10 || (argc - 6) % 4 != 0) {
        std::fprintf(stderr, "usage: e2e_region SHOT.png X Y SCALE GOLDEN.png X0 Y0 X1 Y1 [X0 Y0 X1 Y1 ...]\n");
        return 2;
    }
    const korvan::PngRead shot = korvan::readPng(argv[1]);
    const korvan::PngRead golden = korvan::readPng(argv[5]);
    for (const auto* read : {&shot, &golden})
        if (!read->image) {
            std::fprintf(stderr, "e2e_region: %s\n", read->error.c_str());
            return 2;
        }
    const int left = std::atoi(argv[2]), top = std::atoi(argv[3]), scale = std::atoi(argv[4]);
    const auto& s = *shot.image;
    const auto& g = *golden.image;
    if (scale < 1 || left < 0 || top < 0 || left + g.width * scale > s.width || top + g.height * scale > s.height) {
        std::fprintf(stderr, "e2e_region: a %d x %d picture at scale %d does not fit at (%d, %d) in the %d x %d shot\n",
                     g.width, g.height, scale, left, top, s.width, s.height);
        return 2;
    }
    for (int arg = 6; arg < argc; arg += 4) {
        const int x0 = std::atoi(argv[arg]), y0 = std::atoi(argv[arg + 1]);
        const int x1 = std::atoi(argv[arg + 2]), y1 = std::atoi(argv[arg + 3]);
        if (x0 < 0 || y0 < 0 || x1 >= g.width || y1 >= g.height || x0 > x1 || y0 > y1) {
            std::fprintf(stderr, "e2e_region: (%d, %d)-(%d, %d) is not a rectangle of the picture\n", x0, y0, x1, y1);
            return 2;
        }
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx) {
                        const std::uint8_t* want = pixel(g, x, y);
                        const std::uint8_t* got = pixel(s, left + x * scale + dx, top + y * scale + dy);
                        if (want[0] != got[0] || want[1] != got[1] || want[2] != got[2]) {
                            std::printf("(%d, %d) is %d %d %d, golden %d %d %d\n", x, y, got[0], got[1], got[2],
                                        want[0], want[1], want[2]);
                            return 1;
                        }
                    }
    }
    return 0;
}
