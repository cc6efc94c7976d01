// Watches korvan's window from outside, through the X server, for bench/run: nothing inside
// the program is instrumented, so what it measures is what the operator sees.
//
//   window_watch start TITLE -- PROGRAM ARGS...
//       starts the program and prints its pid at once, then the milliseconds from the start to
//       the window titled TITLE… (a prefix) being viewable, to its first presented frame (any
//       content in the window; SDL shows a black window before that) and to the login dialog
//       being drawn (the outer frame of its title screen, the last thing it draws, at screen
//       (68, 200)), one per line as key=value.
//       The program goes on running; the caller ends it.
//   window_watch band TITLE SECONDS
//       samples the main screen's slogan band (cells 24 to 55 of the character row at y 205)
//       every 2 ms for SECONDS and prints the times the band changed, as step pairs: their
//       median spacing (nominally 201 calls of 1 ms), and each slogan pass from the first
//       character after a blank band to the next such start (nominally 49 pairs).
//   window_watch pixel TITLE X Y
//       prints the window's pixel at (X, Y) as RRGGBB in hex.
//
// Coordinates are screen pixels; with --scale N first (the program's --scale N), each is
// read at N times its place in the window.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "x_window.h"

namespace {

using xwatch::findTitled;
using xwatch::monotonicMs;
using xwatch::sleepMs;

Window waitForWindow(Display* display, const std::string& prefix, double timeoutMs)
{
    const double until = monotonicMs() + timeoutMs;
    while (monotonicMs() < until) {
        if (Window w = findTitled(display, DefaultRootWindow(display), prefix))
            return w;
        sleepMs(1);
    }
    return 0;
}

// The pixels of a region of the window, as 24-bit RGB words, or nothing while it cannot be
// read. Read from the root window at the window's place: a window that OpenGL draws in
// cannot always be read by itself.
std::vector<unsigned long> grab(Display* display, Window window, int x, int y, int w, int h)
{
    const Window root = DefaultRootWindow(display);
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display, window, root, x, y, &rootX, &rootY, &child))
        return {};
    XImage* image = XGetImage(display, root, rootX, rootY, static_cast<unsigned>(w), static_cast<unsigned>(h),
                              AllPlanes, ZPixmap);
    if (!image)
        return {};
    std::vector<unsigned long> pixels;
    pixels.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
            pixels.push_back(XGetPixel(image, col, row) & 0xffffffUL);
    XDestroyImage(image);
    return pixels;
}

int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

int scale = 1;

constexpr unsigned long kTitleFrameRgb = 0x6565a2;  // colour 4 as the login dialog programs it

int start(Display* display, const std::string& title, char** program)
{
    const double t0 = monotonicMs();
    const pid_t child = fork();
    if (child == 0) {
        execvp(program[0], program);
        std::perror(program[0]);
        _exit(127);
    }
    std::printf("pid=%d\n", static_cast<int>(child));
    std::fflush(stdout);
    if (!waitForWindow(display, title, 10'000)) {
        std::fprintf(stderr, "window_watch: no window titled %s\n", title.c_str());
        return 1;
    }
    std::printf("window_ms=%.1f\n", monotonicMs() - t0);
    std::fflush(stdout);
    // One row through the dialog's frame: read at every millisecond, a whole window would
    // cost the X server more than the start being measured.
    const int row = 200 * scale;
    const int width = 640 * scale;
    bool content = false;
    const double until = t0 + 10'000;
    while (monotonicMs() < until) {
        // Looked up every time: SDL may make the window again for the renderer it picks.
        const Window window = findTitled(display, DefaultRootWindow(display), title);
        const auto pixels = grab(display, window, 0, row, width, 1);
        if (pixels.empty()) {
            sleepMs(1);
            continue;
        }
        if (!content && std::any_of(pixels.begin(), pixels.end(), [](unsigned long p) { return p != 0; })) {
            content = true;
            std::printf("first_frame_ms=%.1f\n", monotonicMs() - t0);
            std::fflush(stdout);
        }
        if (content && pixels[static_cast<std::size_t>(68 * scale)] == kTitleFrameRgb) {
            std::printf("login_drawn_ms=%.1f\n", monotonicMs() - t0);
            return 0;
        }
        sleepMs(1);
    }
    std::fprintf(stderr, "window_watch: the login dialog was not drawn within 10 s\n");
    return 1;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int band(Display* display, const std::string& title, double seconds)
{
    const int kX = 24 * 8 * scale;
    const int kY = 205 * scale;
    const int kWidth = 32 * 8 * scale;
    const int kHeight = 8 * scale;
    constexpr double kSampleMs = 2;
    constexpr double kSameStepMs = 60;  // the two steps of a pair are one call (about 1 ms) apart
    const Window window = waitForWindow(display, title, 2'000);
    if (!window) {
        std::fprintf(stderr, "window_watch: no window titled %s\n", title.c_str());
        return 1;
    }
    const double t0 = monotonicMs();
    std::vector<unsigned long> last = grab(display, window, kX, kY, kWidth, kHeight);
    bool wasBlank = false;
    std::vector<double> pairs;
    std::vector<double> passStarts;
    int samples = 0;
    for (double t = t0; t < t0 + seconds * 1e3; t = monotonicMs()) {
        sleepMs(kSampleMs);
        const auto now = grab(display, window, kX, kY, kWidth, kHeight);
        ++samples;
        if (now.empty() || now == last)
            continue;
        const double at = monotonicMs() - t0;
        if (pairs.empty() || at - pairs.back() > kSameStepMs)
            pairs.push_back(at);
        const bool blank = std::all_of(now.begin(), now.end(), [](unsigned long p) { return p == 0; });
        if (wasBlank && !blank)
            passStarts.push_back(at);
        wasBlank = blank;
        last = now;
    }
    std::vector<double> spacing;
    for (std::size_t k = 1; k < pairs.size(); ++k)
        spacing.push_back(pairs[k] - pairs[k - 1]);
    std::printf("samples=%d\nchanges=%zu\npair_ms_median=%.1f\n", samples, pairs.size(), median(spacing));
    std::printf("pass_from_pairs_s=%.3f\n", 49 * median(spacing) / 1e3);
    for (std::size_t k = 1; k < passStarts.size(); ++k)
        std::printf("pass_s=%.3f\n", (passStarts[k] - passStarts[k - 1]) / 1e3);
    return 0;
}

int pixel(Display* display, const std::string& title, int x, int y)
{
    const Window window = waitForWindow(display, title, 2'000);
    const auto value = window ? grab(display, window, x * scale, y * scale, 1, 1) : std::vector<unsigned long>{};
    if (value.empty()) {
        std::fprintf(stderr, "window_watch: no window titled %s to read\n", title.c_str());
        return 1;
    }
    std::printf("%06lx\n", value[0]);
    return 0;
}

int usage()
{
    std::fprintf(stderr, "usage: window_watch [--scale N] start TITLE -- PROGRAM ARGS... | band TITLE SECONDS | pixel TITLE X Y\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--scale") == 0) {
        scale = std::max(1, std::atoi(argv[2]));
        argc -= 2;
        argv += 2;
    }
    if (argc < 3)
        return usage();
    std::unique_ptr<Display, decltype(&XCloseDisplay)> display(XOpenDisplay(nullptr), &XCloseDisplay);
    if (!display) {
        std::fprintf(stderr, "window_watch: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(&ignoreXErrors);  // a window may go away while it is read
    const std::string mode = argv[1];
    if (mode == "start" && argc >= 5 && std::strcmp(argv[3], "--") == 0)
        return start(display.get(), argv[2], argv + 4);
    if (mode == "band" && argc == 4)
        return band(display.get(), argv[2], std::atof(argv[3]));
    if (mode == "pixel" && argc == 5)
        return pixel(display.get(), argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    return usage();
}
