// How a sequence waits out each hold of the lines. On the real clock every hold sleeps to
// its deadline minus a margin and spins on the clock for the margin only: a sleep may wake
// late, a spin does not, and a thread that sleeps nearly all the time never meets the
// kernel's limits on real-time threads that keep a core busy (port/RealTime.h).
//
// The margin is learned from the wake-ups this sequence has just seen: the latest of the
// last kWindow (their lateness: woken minus asked for) plus kPadUs, kept between kFloorUs
// and kCeilingUs. Until kWindow wake-ups are seen, kStartLatenessUs counts as one of them.
// So a machine whose timers wake late spins a little longer, one whose timers are on time
// hardly at all, and a single late wake-up costs at most kWindow longer spins.
//
// On any other clock (the virtual clock, a test's) the waits are the clock's own: a long
// hold sleeps to kSpinTailUs before its end, then every hold ends with the precise wait.
#pragma once

#include <array>
#include <cstdint>

#include "platform/clock.h"

namespace korvan {

class HoldTimer {
public:
    static constexpr int kWindow = 64;
    static constexpr std::int64_t kPadUs = 25;
    static constexpr std::int64_t kFloorUs = 30;
    // Half the shortest hold: every hold still sleeps, so the margin keeps learning, and a
    // count train keeps the core busy for half its time at most.
    static constexpr std::int64_t kCeilingUs = 500;
    static constexpr std::int64_t kStartLatenessUs = 175;
    static constexpr std::int64_t kSleepAboveUs = 20000;
    static constexpr std::int64_t kSpinTailUs = 10000;

    // learns: sleep and spin with a learned margin (the real clock); else the clock's waits.
    HoldTimer(Clock& clock, bool learns);

    // Returns at startUs + us on the clock, not before, and as soon after as the machine allows.
    void hold(std::int64_t startUs, std::int64_t us);

    // What the next hold spins for.
    std::int64_t marginUs() const;

private:
    void learn(std::int64_t latenessUs);

    Clock& clock_;
    const bool learns_;
    std::array<std::int64_t, kWindow> lateness_;
    int next_ = 1;  // the start lateness, at 0, is the last to go
    std::int64_t marginUs_;
};

}  // namespace korvan
