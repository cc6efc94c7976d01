// The toolkit's test fixture: a fresh emulated PC on a virtual clock, with input scheduled
// at virtual times.
//
// The widgets block in their own loops (GetMsg's double-click window, a text field's typing
// loop, a message box), so a test cannot feed them input between calls. Instead it schedules
// pointer moves, button presses and keys at virtual milliseconds; the clock's observer
// applies each one as soon as virtual time reaches it, while the widget waits or polls.
// A test whose widget never returns is ended at kGiveUpMs of virtual time (ProgramEnd 124),
// so a fault fails the test instead of hanging it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "mouse.h"
#include "platform/Framebuffer.h"
#include "platform/clock.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/pointer.h"
#include "windows/ScrollLine.h"

namespace korvan::test {

enum : int { kLeft = 0, kRight = 1 };

class InputScript {
public:
    void at(std::int64_t ms, std::function<void()> action) { events_.emplace(ms * 1000, std::move(action)); }
    void move(std::int64_t ms, int x, int y) { at(ms, [=] { pointerMoveTo(x, y); }); }
    void down(std::int64_t ms, int bit) { at(ms, [=] { pointerSetButton(bit, true); }); }
    void up(std::int64_t ms, int bit) { at(ms, [=] { pointerSetButton(bit, false); }); }
    void key(std::int64_t ms, int code) { at(ms, [=] { pushKey(static_cast<std::uint8_t>(code)); }); }
    void extendedKey(std::int64_t ms, int scan) { at(ms, [=] { pushExtendedKey(static_cast<std::uint8_t>(scan)); }); }
    void type(std::int64_t ms, const std::string& text)
    {
        for (char c : text)
            key(ms, static_cast<unsigned char>(c));
    }
    // A left click as the operator makes it: move, press, hold, release.
    void click(std::int64_t ms, int x, int y, int bit = kLeft, std::int64_t holdMs = 50)
    {
        move(ms, x, y);
        down(ms, bit);
        up(ms + holdMs, bit);
    }

    void runUntil(std::int64_t nowUs)
    {
        while (!events_.empty() && events_.begin()->first <= nowUs) {
            auto action = std::move(events_.begin()->second);
            events_.erase(events_.begin());
            action();
        }
    }
    bool done() const { return events_.empty(); }

private:
    std::multimap<std::int64_t, std::function<void()>> events_;
};

class ToolkitTest : public ::testing::Test {
protected:
    static constexpr std::int64_t kGiveUpMs = 120'000;

    VirtualClock clock_;
    InputScript input;

    void SetUp() override
    {
        resetMachine();
        setClock(&clock_);
        clock_.setObserver([this](std::int64_t t) {
            input.runUntil(t);
            if (t > kGiveUpMs * 1000)
                requestEnd(124);
        });
        initgraph(VGA, VGAHI, "");
        m = Mouse{};
        mov_i = 1;
        mov_z = 0;
        mov_p = 0;
    }

    void TearDown() override
    {
        clock_.setObserver(nullptr);
        setClock(nullptr);
        resetMachine();
    }

    std::int64_t nowMs() { return clock_.nowUs() / 1000; }

    // Puts the last polled position where a hit test will read it, without a poll.
    static void pointAt(int x, int y)
    {
        m.x = static_cast<std::int16_t>(x);
        m.y = static_cast<std::int16_t>(y);
    }

    // Runs virtual time on until every scheduled event has happened.
    void drainInput()
    {
        while (!input.done())
            clock_.advanceTo(clock_.nowUs() + 1000);
    }

    // The colours of a rectangle of the screen, row by row.
    static std::vector<int> pixels(int left, int top, int right, int bottom)
    {
        std::vector<int> out;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                out.push_back(getpixel(x, y));
        return out;
    }

    static int count(int left, int top, int right, int bottom, int colour)
    {
        int n = 0;
        for (int c : pixels(left, top, right, bottom))
            n += c == colour;
        return n;
    }

    static void fillScreen(int colour)
    {
        setfillstyle(SOLID_FILL, colour);
        bar(0, 0, getmaxx(), getmaxy());
    }

    // What text drawn in the built-in font left- and top-aligned at (x, y) in colour looks
    // like on a background of its own, width x height pixels from (x, y); what the screen
    // showed there is put back afterwards.
    static std::vector<int> reference(int x, int y, const char* text, int colour, int background,
                                      int width, int height)
    {
        const int right = x + width - 1, bottom = y + height - 1;
        const std::vector<int> saved = pixels(x, y, right, bottom);
        setfillstyle(SOLID_FILL, background);
        bar(x, y, right, bottom);
        setcolor(colour);
        settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
        settextjustify(LEFT_TEXT, TOP_TEXT);
        outtextxy(x, y, text);
        std::vector<int> drawn = pixels(x, y, right, bottom);
        std::size_t k = 0;
        for (int yy = y; yy <= bottom; ++yy)
            for (int xx = x; xx <= right; ++xx)
                putpixel(xx, yy, saved[k++]);
        return drawn;
    }
};

}  // namespace korvan::test
