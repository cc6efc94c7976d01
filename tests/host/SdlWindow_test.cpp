#include "host/sdl/SdlWindow.h"

#include <gtest/gtest.h>

namespace korvan {
namespace {

TEST(ScreenPlacementTest, TheLargestWholeScaleCentredAndPointsMappedBack)
{
    const struct {
        const char* name;
        int width, height;
        int scale, left, top;
        SDL_Point windowPoint, screenPoint;
    } cases[] = {
        {"scale 1", 640, 480, 1, 0, 0, {123, 45}, {123, 45}},
        {"scale 2", 1280, 960, 2, 0, 0, {247, 91}, {123, 45}},
        {"full HD: bars left and right", 1920, 1080, 2, 320, 60, {320 + 247, 60 + 91}, {123, 45}},
        {"a point on a bar is on the screen's edge", 1920, 1080, 2, 320, 60, {10, 1070}, {0, 479}},
        {"smaller than the screen", 600, 400, 1, 0, 0, {700, 500}, {639, 479}},
    };
    for (const auto& c : cases) {
        const ScreenPlacement p = ScreenPlacement::within(c.width, c.height);
        EXPECT_EQ(p.scale, c.scale) << c.name;
        EXPECT_EQ(p.left, c.left) << c.name;
        EXPECT_EQ(p.top, c.top) << c.name;
        const SDL_Point at = p.toScreen(c.windowPoint.x, c.windowPoint.y);
        EXPECT_EQ(at.x, c.screenPoint.x) << c.name;
        EXPECT_EQ(at.y, c.screenPoint.y) << c.name;
    }
}

TEST(ScreenPlacementTest, AnAreaCoversItsPixelsOnTheSurface)
{
    const ScreenPlacement p = ScreenPlacement::within(1920, 1080);
    const SDL_Rect r = p.onSurface({192, 205, 447, 212});
    EXPECT_EQ(r.x, 320 + 384);
    EXPECT_EQ(r.y, 60 + 410);
    EXPECT_EQ(r.w, 512);
    EXPECT_EQ(r.h, 16);
}

}  // namespace
}  // namespace korvan
