/*
 * Ties the program's thread to its host through a few atomics and two observers, with pixels,
 * pointer and input counter under one mutex. Drawing raises the frame generation; an input poll
 * publishes that generation as resting, charges the clock and finally throws if the host has asked
 * for an end. The host takes pictures or changed areas under the same mutex.
 */
#include "platform/machine.h"

#include <algorithm>
#include <cassert>

#include "platform/clock.h"
#include "platform/machine_parts.h"

namespace korvan {

namespace {

// Can't collide with a real request, since requestEnd turns negative statuses into 0.
constexpr int kNoEnd = -1;

std::atomic<std::uint64_t> generation{0};
std::atomic<int> pendingEnd{kNoEnd};
std::atomic<bool> polled{false};
std::function<void()> frameObserver;
std::atomic<std::uint64_t> resting{0};
std::function<void()> restObserver;
std::uint64_t inputChanges = 0;  // guarded by machineLock
PixelRect shownPointer;  // where takeChangedArea last saw the pointer (guarded by machineLock)

void drawPointer(std::span<std::uint8_t> rgb, const PointerState& p) {
    forEachPointerPixel(p, kWholeScreen, [rgb](int x, int y, Rgb colour) {
        // Three bytes a pixel, row by row: with rows of 640, x = 2, y = 1 starts at byte (640 + 2)
        // * 3 = 1926.
        std::uint8_t* px = &rgb[static_cast<std::size_t>((y * kScreenWidth + x) * 3)];
        px[0] = colour.r;
        px[1] = colour.g;
        px[2] = colour.b;
    });
}

}  // namespace

void programExit(int status) { throw ProgramEnd{status}; }

std::mutex& machineLock() {
    static std::mutex lock;
    return lock;
}

std::uint64_t frameGeneration() { return generation.load(std::memory_order_acquire); }

// Some drawing calls get here with machineLock() held, and the mutex isn't recursive, so an
// observer that takes the lock would deadlock.
void markFrameChanged() {
    generation.fetch_add(1, std::memory_order_seq_cst);
    if (frameObserver) frameObserver();
}

void setFrameObserver(std::function<void()> observer) { frameObserver = std::move(observer); }

// Sequentially consistent, as the observer's own flag: a host that raises its flag and then
// reads the generation either sees this rest or is told of it.
std::uint64_t restingGeneration() { return resting.load(std::memory_order_seq_cst); }

void setRestObserver(std::function<void()> observer) { restObserver = std::move(observer); }

void programRests() {
    const std::uint64_t now = generation.load(std::memory_order_acquire);
    if (resting.load(std::memory_order_relaxed) == now) return;
    resting.store(now, std::memory_order_seq_cst);
    if (restObserver) restObserver();
}

void takePicture(std::span<std::uint8_t> rgb, bool withPointer) { takePicture(rgb, withPointer, kWholeScreen); }

void takePicture(std::span<std::uint8_t> rgb, bool withPointer, const PixelRect& area) {
    // Even for a small area the span must hold the whole picture.
    assert(rgb.size() >= static_cast<std::size_t>(kScreenWidth * kScreenHeight * 3));
    std::lock_guard guard(machineLock());
    screenBuffer().toRgb(rgb, area);
    if (withPointer && pointerDevice().visible()) drawPointer(rgb, pointerDevice());
}

void lookAtScreen(const std::function<void(const ScreenView&)>& look) {
    std::lock_guard guard(machineLock());
    const Framebuffer& screen = screenBuffer();
    look({{screen.data(), static_cast<std::size_t>(kScreenWidth * kScreenHeight)}, screen.colours(), pointerDevice()});
}

PixelRect takeChangedArea() {
    std::lock_guard guard(machineLock());
    PixelRect area = screenBuffer().takeDirty();
    const PointerState& p = pointerDevice();
    PixelRect pointer;
    // Corners are inclusive and cut at the screen edge: at x = 639 the right side is min(639 +
    // width, 640) - 1 = 639.
    if (p.visible())
        pointer = {p.x, p.y, std::min(p.x + kPointerWidth, kScreenWidth) - 1, std::min(p.y + kPointerHeight, kScreenHeight) - 1};
    if (pointer != shownPointer) {
        area.add(shownPointer);
        area.add(pointer);
        shownPointer = pointer;
    }
    return area;
}

void requestEnd(int status) {
    pendingEnd.store(status < 0 ? 0 : status);
    wakeForInput();
}

std::optional<int> endRequested() {
    const int status = pendingEnd.load();
    if (status == kNoEnd) return std::nullopt;
    return status;
}

void noteInputChange() { ++inputChanges; }

void wakeForInput() { clock().inputArrived(); }

bool programHasPolled() { return polled.load(std::memory_order_acquire); }

void inputPoll(const void* site) {
    if (!polled.load(std::memory_order_relaxed)) {
        polled.store(true, std::memory_order_release);
        if (frameObserver) frameObserver();
    }
    programRests();
    std::uint64_t state = 0;
    {
        std::lock_guard guard(machineLock());
        // The multiplication keeps the two counters apart: under a bare XOR, 1 and 1 would give 0,
        // just like 0 and 0.
        state = inputChanges * 0x9E3779B97F4A7C15u ^ generation.load(std::memory_order_relaxed);
    }
    clock().chargePoll({reinterpret_cast<std::uintptr_t>(site), state});
    // Checked after the charge, so a request made meanwhile ends this poll. The request stays set,
    // and later polls throw again until resetMachine.
    if (auto status = endRequested()) throw ProgramEnd{*status};
}

void resetMachine() {
    {
        // The keyboard, console and graphics resets take no lock themselves and rely on this one.
        std::lock_guard guard(machineLock());
        screenBuffer().fill(0);
        screenBuffer().resetPalette();
        resetGraphicsState();
        resetKeyboard();
        resetPointer();
        resetConsole();
    }
    resetSpeaker();
    pendingEnd.store(kNoEnd);
    polled.store(false);
    // The generation is raised, not zeroed, so a host comparing numbers notices the reset.
    markFrameChanged();
}

}  // namespace korvan
