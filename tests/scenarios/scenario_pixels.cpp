// Compares two PNG pictures by their decoded pixels, never by their bytes: how the scenario
// runner checks a snapshot against its golden picture.
//
//   scenario_pixels GOLDEN.png ACTUAL.png    status 0 same, 1 different, 2 unreadable
#include <cstdio>

#include "host/headless/Png.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: scenario_pixels GOLDEN.png ACTUAL.png\n");
        return 2;
    }
    const korvan::PngRead golden = korvan::readPng(argv[1]);
    const korvan::PngRead actual = korvan::readPng(argv[2]);
    for (const auto* read : {&golden, &actual})
        if (!read->image) {
            std::fprintf(stderr, "%s\n", read->error.c_str());
            return 2;
        }
    const auto& g = *golden.image;
    const auto& a = *actual.image;
    if (g.width != a.width || g.height != a.height) {
        std::printf("the picture is %d x %d, the golden one %d x %d\n", a.width, a.height, g.width, g.height);
        return 1;
    }
    long differing = 0;
    long first = -1;
    for (long i = 0; i < static_cast<long>(g.width) * g.height; ++i)
        if (g.rgb[i * 3] != a.rgb[i * 3] || g.rgb[i * 3 + 1] != a.rgb[i * 3 + 1] || g.rgb[i * 3 + 2] != a.rgb[i * 3 + 2]) {
            if (first < 0)
                first = i;
            ++differing;
        }
    if (differing == 0)
        return 0;
    const auto* gp = &g.rgb[first * 3];
    const auto* ap = &a.rgb[first * 3];
    std::printf("%ld pixels differ; the first at (%ld, %ld) is %d %d %d, golden %d %d %d\n", differing, first % g.width,
                first / g.width, ap[0], ap[1], ap[2], gp[0], gp[1], gp[2]);
    return 1;
}
