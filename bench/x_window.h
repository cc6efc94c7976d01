// What the benchmarks that watch korvan's window through the X server share: a monotonic
// clock in milliseconds, a sleep, and the search for a viewable window by its title.
#pragma once

#include <X11/Xlib.h>

#include <cstring>
#include <ctime>
#include <string>

namespace xwatch {

inline double monotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

inline void sleepMs(double ms)
{
    const auto ns = static_cast<long>(ms * 1e6);
    timespec ts{ns / 1'000'000'000, ns % 1'000'000'000};
    nanosleep(&ts, nullptr);
}

inline Window findTitled(Display* display, Window parent, const std::string& prefix)
{
    Window root = 0;
    Window up = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned k = 0; k < count && !found; ++k) {
        char* name = nullptr;
        if (XFetchName(display, children[k], &name) && name) {
            if (std::strncmp(name, prefix.c_str(), prefix.size()) == 0) {
                XWindowAttributes attributes{};
                if (XGetWindowAttributes(display, children[k], &attributes) && attributes.map_state == IsViewable)
                    found = children[k];
            }
            XFree(name);
        }
        if (!found)
            found = findTitled(display, children[k], prefix);
    }
    if (children)
        XFree(children);
    return found;
}

}  // namespace xwatch
