// The emulated PC as one object: framebuffer, graphics state, keyboard, pointer, speaker.
//
// The program runs on one thread; a host may run another. Every platform call takes
// machineLock(), so the host can take pictures and feed input at any moment. Hosts ask for
// the program's end through requestEnd; the program sees it at its next input poll and
// unwinds to main with ProgramEnd.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>

#include "platform/Framebuffer.h"
#include "platform/pointer.h"

namespace korvan {

// Thrown to end the program; caught only in main (or a host's program thread).
struct ProgramEnd {
    int status;
};

[[noreturn]] void programExit(int status);

std::mutex& machineLock();

// Incremented by every change of what the screen shows (pixels, palette, pointer).
std::uint64_t frameGeneration();
void markFrameChanged();
// Host side: called (on whichever thread drew) after every change, and once more at the
// program's first input poll (its first screen is then drawn), so a host can sleep until
// there is something to show. Set it before the program runs and clear it after.
void setFrameObserver(std::function<void()> observer);

// Host side: the frame generation when the program last came to rest, at an input poll or a
// user-interface wait: what it drew up to then is whole (a screen, a button pressed, a key
// echoed), what it draws after may be half done. The observer is called, on the program's
// thread, whenever it comes to rest with something drawn since it last did. Set it before
// the program runs and clear it after.
std::uint64_t restingGeneration();
void setRestObserver(std::function<void()> observer);
// Program side: called by every input poll and by delay.
void programRests();

// The picture as the operator sees it: 640 x 480 packed RGB, the pointer on top when
// visible and withPointer is set.
void takePicture(std::span<std::uint8_t> rgb, bool withPointer);
// Only the pixels of area (and the pointer over them), into their places of a whole picture.
void takePicture(std::span<std::uint8_t> rgb, bool withPointer, const PixelRect& area);
// The screen for a host that converts the picture itself: the colour numbers, the colour
// each stands for, and the pointer, which it draws on top while visible (forEachPointerPixel).
struct ScreenView {
    std::span<const std::uint8_t> colourNumbers;  // 640 x 480, row by row
    std::array<Rgb, 16> colours;
    PointerState pointer;
};
// Host side: calls look with the screen as it is now, under the machine's lock: nothing is
// copied, and nothing the program draws meanwhile shows half-done.
void lookAtScreen(const std::function<void(const ScreenView&)>& look);
// Host side: what looks different since the last call (changed pixels, all of them after a
// palette change, the pointer's old and new places); the whole screen the first time.
PixelRect takeChangedArea();

// Host side: whether the program has polled its input since power-on (its first screen is
// then drawn).
bool programHasPolled();

// Host side: ask the program to end with this status at its next input poll.
void requestEnd(int status);
std::optional<int> endRequested();

// Called by every input poll (kbhit, getch, the mouse driver's reads) with the place in the
// program it polls from: charges the clock's poll cost (telling it what the poll saw) and
// throws ProgramEnd when an end was requested.
void inputPoll(const void* site = nullptr);

// Back to power-on state: screen, palette, graphics state, keyboard, console line, pointer
// (with its driver present again), speaker silent, no pending end. Host hooks (the clock in
// use, observers, the font search path) stay. For tests and for hosts that run the program
// more than once.
void resetMachine();

}  // namespace korvan
