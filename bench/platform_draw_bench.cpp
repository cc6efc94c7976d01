// What drawing and picture taking cost: takePicture holds the machine lock the program
// draws under, so the window host's presentation must stay far below a frame's time.
// Run: build/release/bench/platform_draw_bench
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/Framebuffer.h"
#include "platform/graphics.h"
#include "platform/machine.h"

namespace {

void screenUp() {
    korvan::resetMachine();
    korvan::initgraph(korvan::VGA, korvan::VGAHI, "");
}

void takePictureWithPointer(benchmark::State& state) {
    screenUp();
    std::vector<std::uint8_t> rgb(korvan::kScreenWidth * korvan::kScreenHeight * 3);
    for (auto _ : state) {
        korvan::takePicture(rgb, true);
        benchmark::DoNotOptimize(rgb.data());
    }
}
BENCHMARK(takePictureWithPointer);

void fullScreenBar(benchmark::State& state) {
    screenUp();
    korvan::setfillstyle(korvan::SOLID_FILL, 7);
    for (auto _ : state) korvan::bar(0, 0, 639, 479);
}
BENCHMARK(fullScreenBar);

void buttonCaption(benchmark::State& state) {
    screenUp();
    korvan::settextjustify(korvan::CENTER_TEXT, 1);
    for (auto _ : state) {
        korvan::settextstyle(korvan::DEFAULT_FONT, korvan::HORIZ_DIR, 1);
        korvan::outtextxy(115, 411, "Control Pannel");
    }
}
BENCHMARK(buttonCaption);

void triplexBanner(benchmark::State& state) {
    screenUp();
    for (auto _ : state) {
        korvan::settextstyle(korvan::TRIPLEX_FONT, korvan::HORIZ_DIR, 6);
        korvan::outtextxy(95, 50, " COMPUTERISED");
    }
}
BENCHMARK(triplexBanner);

}  // namespace

BENCHMARK_MAIN();
