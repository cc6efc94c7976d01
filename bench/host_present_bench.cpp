// What the hosts cost: showing one frame in the window, and how fast the headless host runs
// the program on virtual time.
//
//   BM_TakePicture        the screen to RGB with the pointer on top
//   BM_PresentFrame       one whole frame into the window's surface and shown (goal <= 1 ms),
//   (on SDL's offscreen driver, so no window shows)
//   BM_HeadlessIdleLogin  the login dialog idling (its message loop and scrolling credits) for
//                         10 virtual seconds; virtual_s_per_wall_s is the speed-up (goal >= 100)
//
//   build/release/bench/host_present_bench
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "host/headless/HeadlessHost.h"
#include "host/sdl/SdlWindow.h"
#include "sending/protocol.h"
#include "console/startup.h"
#include "platform/Framebuffer.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "port/NullPort.h"

namespace {

using namespace korvan;

void drawSomething()
{
    resetMachine();
    initgraph(VGA, VGAHI, "");
    for (int i = 0; i < 16; ++i) {
        setfillstyle(SOLID_FILL, i);
        bar(i * 40, 0, i * 40 + 39, 479);
    }
    REGS regs{};
    regs.x.ax = 1;
    int86(0x33, &regs, &regs);  // the pointer shown
}

void BM_TakePicture(benchmark::State& state)
{
    drawSomething();
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kScreenWidth) * kScreenHeight * 3);
    for (auto _ : state) {
        takePicture(rgb, true);
        benchmark::DoNotOptimize(rgb.data());
    }
}
BENCHMARK(BM_TakePicture);

void BM_PresentFrame(benchmark::State& state)
{
    drawSomething();
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    {
        auto opened = SdlWindow::open({"bench", 1, false});
        if (auto* error = std::get_if<std::string>(&opened)) {
            state.SkipWithError(error->c_str());
        } else {
            SdlWindow& window = *std::get<std::unique_ptr<SdlWindow>>(opened);
            for (auto _ : state) {
                window.redrawAll();
                window.present();
            }
        }
    }
    SDL_Quit();
}
BENCHMARK(BM_PresentFrame)->Unit(benchmark::kMicrosecond);

void BM_HeadlessIdleLogin(benchmark::State& state)
{
    constexpr int kVirtualSeconds = 10;
    const ParsedScript script = parseScript("wait " + std::to_string(kVirtualSeconds * 1000));
    ProgramConfig config;
    config.passwordHash = "$argon2id$v=19$m=65536,t=2,p=1$hHcCjXE3sPB6dK1+g2DHbw$R11jfm3gHj9ORFUhIOYGDo6y2Ka1fb7i648l/gx/KP8";
    NullPort port;
    for (auto _ : state) {
        resetMachine();
        setPort(&port);
        const int status = runHeadless({script.steps, std::nullopt, false}, [&config] { return runProgram(config); });
        if (status != 124)
            state.SkipWithError("the login dialog did not idle until the script ran out");
    }
    setPort(nullptr);
    state.counters["virtual_s_per_wall_s"] =
        benchmark::Counter(static_cast<double>(kVirtualSeconds) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HeadlessIdleLogin)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
