// What the toolkit's idle work and drawing cost, without the waits: a screen's idle pass is
// one GetMsg with nothing pending plus a scrolling step, and every screen change draws a
// full-screen window. Runs on a virtual clock so the 1 ms waits take no real time.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/clock.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "windows/ScrollLine.h"
#include "windows/Window.h"

namespace korvan {
namespace {

struct VirtualMachine {
    VirtualClock clock;
    VirtualMachine()
    {
        resetMachine();
        setClock(&clock);
        initgraph(VGA, VGAHI, "");
    }
    ~VirtualMachine() { setClock(nullptr); }
};

void BM_GetMsgNothingPending(benchmark::State& state)
{
    VirtualMachine machine;
    mywin w;
    w.creat("Bench", 1, 4, 0, 0, 15);
    w.Showwindow();
    MSG msg = WD_MIN;
    for (auto _ : state)
        benchmark::DoNotOptimize(GetMsg(&msg, w));
}
BENCHMARK(BM_GetMsgNothingPending);

void BM_ScrollStepFullBand(benchmark::State& state)
{
    VirtualMachine machine;
    const std::string text(97, 'W');
    setcolor(14);
    for (auto _ : state)
        movdsp(40, 205, text.c_str());
}
BENCHMARK(BM_ScrollStepFullBand);

void BM_ShowFullScreenWindow(benchmark::State& state)
{
    VirtualMachine machine;
    for (auto _ : state) {
        mywin w;
        w.creat("CONTROL PANEL", 1, 4, 0, 0, 15);
        w.Showwindow();
    }
}
BENCHMARK(BM_ShowFullScreenWindow);

}  // namespace
}  // namespace korvan

BENCHMARK_MAIN();
