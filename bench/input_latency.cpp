// How long an input takes to show in a window, seen from outside through the X server, for
// bench/run: the input is injected with XTest, the window's changes are reported by XDamage,
// and after each report the watched box is read back until it shows the look that answers
// the input, whole. Nothing inside the program is instrumented.
//
//   input_latency [--scale N] keys TITLE COUNT LEFT TOP RIGHT BOTTOM
//       types a digit and then BackSpace, COUNT times each, into the window titled TITLE… (a
//       prefix) whose text field has the keyboard; the box (screen pixels, the first cell of
//       the field) must show the digit, then be blank again. Prints the milliseconds of each
//       digit and each BackSpace, one line each ("digit 1.234", "backspace 0.987").
//   input_latency [--scale N] clicks TITLE COUNT X Y LEFT TOP RIGHT BOTTOM [THEN_X THEN_Y]
//       presses the left button at (X, Y) and waits for the box to show the pressed look (the
//       look it keeps for 100 ms after a press, learnt from a first press), then releases it;
//       with THEN_X THEN_Y, a click there next (the Help box closed) and a rest.
//       Prints "press 1.234" for each press.
//
// The inputs come at irregular times (25 to 65 ms apart, after the last look was reached),
// so they fall at every phase of the program's and the display's frames.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <sys/select.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "x_window.h"

namespace {

using xwatch::findTitled;
using xwatch::monotonicMs;
using xwatch::sleepMs;

struct Box {
    int left, top, right, bottom;  // screen pixels, inclusive
};

class Watch {
public:
    Watch(Display* display, Window window, int scale, Box box)
        : display_(display), window_(window), scale_(scale), box_(box)
    {
        int errorBase = 0;
        if (!XDamageQueryExtension(display_, &damageEvent_, &errorBase)) {
            std::fprintf(stderr, "input_latency: the X server has no DAMAGE extension\n");
            std::exit(1);
        }
        damage_ = XDamageCreate(display_, window_, XDamageReportNonEmpty);
        XSync(display_, False);
    }

    // The box's pixels, as the window shows them now.
    std::vector<unsigned long> look()
    {
        const int width = (box_.right - box_.left + 1) * scale_;
        const int height = (box_.bottom - box_.top + 1) * scale_;
        XImage* image = XGetImage(display_, window_, box_.left * scale_, box_.top * scale_, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        std::vector<unsigned long> pixels;
        if (!image)
            return pixels;
        pixels.reserve(static_cast<std::size_t>(width * height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.push_back(XGetPixel(image, x, y) & 0xffffff);
        XDestroyImage(image);
        return pixels;
    }

    // Drops the damage reported so far.
    void forget()
    {
        XSync(display_, False);
        drain();
    }

    // Waits until the box shows `wanted`, reading it back after each damage report; the
    // milliseconds from `fromMs`, or none after a second.
    std::optional<double> until(const std::vector<unsigned long>& wanted, double fromMs)
    {
        for (;;) {
            if (look() == wanted)
                return monotonicMs() - fromMs;
            double left = fromMs + 1000 - monotonicMs();
            while (!drain()) {
                left = fromMs + 1000 - monotonicMs();
                if (left <= 0)
                    return std::nullopt;
                fd_set fds;
                FD_ZERO(&fds);
                FD_SET(ConnectionNumber(display_), &fds);
                timeval tv{static_cast<long>(left / 1000), static_cast<long>(static_cast<long>(left * 1000) % 1'000'000)};
                select(ConnectionNumber(display_) + 1, &fds, nullptr, nullptr, &tv);
            }
        }
    }

private:
    // True if damage was reported (and subtracted).
    bool drain()
    {
        bool damaged = false;
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == damageEvent_ + XDamageNotify)
                damaged = true;
        }
        if (damaged)
            XDamageSubtract(display_, damage_, None, None);
        return damaged;
    }

    Display* display_;
    Window window_;
    int scale_;
    Box box_;
    int damageEvent_ = 0;
    Damage damage_ = 0;
};

void key(Display* display, KeySym sym)
{
    const KeyCode code = XKeysymToKeycode(display, sym);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XFlush(display);
}

void moveTo(Display* display, Window window, int scale, int x, int y)
{
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x * scale + scale / 2, y * scale + scale / 2,
                          &rootX, &rootY, &child);
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    XFlush(display);
}

void button(Display* display, bool down)
{
    XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
    XFlush(display);
}

int usage()
{
    std::fprintf(stderr, "usage: input_latency [--scale N] keys TITLE COUNT LEFT TOP RIGHT BOTTOM\n"
                         "       input_latency [--scale N] clicks TITLE COUNT X Y LEFT TOP RIGHT BOTTOM [THEN_X THEN_Y]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each input's figure as it comes, in a file too
    int scale = 1;
    if (args.size() >= 2 && args[0] == "--scale") {
        scale = std::atoi(args[1].c_str());
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() < 3)
        return usage();
    const std::string mode = args[0];
    const int count = std::atoi(args[2].c_str());
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "input_latency: no X display\n");
        return 1;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        std::fprintf(stderr, "input_latency: the X server has no XTEST extension\n");
        return 1;
    }
    const Window window = findTitled(display, DefaultRootWindow(display), args[1]);
    if (!window) {
        std::fprintf(stderr, "input_latency: no window titled \"%s\"\n", args[1].c_str());
        return 1;
    }
    std::mt19937 random(1284);
    std::uniform_real_distribution<double> pause(25, 65);
    const auto at = [&args](std::size_t k) { return std::atoi(args[k].c_str()); };
    int failures = 0;

    if (mode == "keys" && args.size() == 7) {
        Watch watch(display, window, scale, {at(3), at(4), at(5), at(6)});
        // The keys go where the X server sends them: the pointer is over the window (focus
        // follows it without a window manager).
        sleepMs(100);
        const auto blank = watch.look();
        key(display, XK_1);
        sleepMs(500);
        const auto digit = watch.look();
        key(display, XK_BackSpace);
        sleepMs(500);
        if (digit == blank) {
            std::fprintf(stderr, "input_latency: a typed digit does not show in the box\n");
            return 1;
        }
        if (watch.look() != blank) {
            std::fprintf(stderr, "input_latency: BackSpace does not leave the box as it was\n");
            return 1;
        }
        for (int k = 0; k < 2 * count; ++k) {
            sleepMs(pause(random));
            watch.forget();
            const bool typesDigit = k % 2 == 0;
            const double t0 = monotonicMs();
            key(display, typesDigit ? XK_1 : XK_BackSpace);
            if (const auto ms = watch.until(typesDigit ? digit : blank, t0))
                std::printf("%s %.3f\n", typesDigit ? "digit" : "backspace", *ms);
            else
                ++failures;
        }
    } else if (mode == "clicks" && (args.size() == 9 || args.size() == 11)) {
        Watch watch(display, window, scale, {at(5), at(6), at(7), at(8)});
        const bool then = args.size() == 11;
        const auto rest = [&] {
            if (!then)
                return;
            sleepMs(600);
            moveTo(display, window, scale, at(9), at(10));
            sleepMs(60);
            button(display, true);
            sleepMs(60);
            button(display, false);
            sleepMs(600);
        };
        // The pressed look: what the box keeps for 100 ms after a press.
        moveTo(display, window, scale, at(3), at(4));
        sleepMs(200);
        const auto released = watch.look();
        button(display, true);
        std::vector<unsigned long> pressed;
        double since = monotonicMs();
        for (const double start = monotonicMs(); monotonicMs() - start < 1000;) {
            const auto now = watch.look();
            if (now != pressed) {
                pressed = now;
                since = monotonicMs();
            } else if (pressed != released && monotonicMs() - since >= 100) {
                break;
            }
            sleepMs(2);
        }
        button(display, false);
        if (pressed == released) {
            std::fprintf(stderr, "input_latency: a press shows nothing in the box\n");
            return 1;
        }
        rest();
        for (int k = 0; k < count; ++k) {
            moveTo(display, window, scale, at(3), at(4));
            sleepMs(150 + pause(random));
            watch.forget();
            const double t0 = monotonicMs();
            button(display, true);
            if (const auto ms = watch.until(pressed, t0))
                std::printf("press %.3f\n", *ms);
            else
                ++failures;
            sleepMs(60);
            button(display, false);
            rest();
        }
    } else {
        return usage();
    }
    std::fflush(stdout);
    if (failures)
        std::fprintf(stderr, "input_latency: %d input(s) not answered within a second\n", failures);
    XCloseDisplay(display);
    return failures ? 1 : 0;
}
