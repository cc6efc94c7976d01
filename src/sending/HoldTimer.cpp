/*
 * Waits out a hold by sleeping first and spinning at the end; when learning, hold passes the
 * lateness of a sleep to learn, which sets the margin for the next hold.
 */
#include "sending/HoldTimer.h"

#include <algorithm>

namespace korvan {

HoldTimer::HoldTimer(Clock& clock, bool learns) : clock_(clock), learns_(learns)
{
    lateness_.fill(0);
    lateness_[0] = kStartLatenessUs;
    // 175 + 25 gives a first margin of 200, inside the bounds of 30 and 500.
    marginUs_ = std::clamp(kStartLatenessUs + kPadUs, kFloorUs, kCeilingUs);
}

void HoldTimer::hold(std::int64_t startUs, std::int64_t us)
{
    const std::int64_t deadline = startUs + us;
    if (!learns_) {
        if (us >= kSleepAboveUs)
            clock_.sleepUntilUs(deadline - kSpinTailUs);
        clock_.preciseUntilUs(deadline);
        return;
    }
    const std::int64_t wake = deadline - marginUs_;
    if (clock_.nowUs() < wake) {
        clock_.sleepUntilUs(wake);
        learn(clock_.nowUs() - wake);
    }
    while (clock_.nowUs() < deadline) {
    }
}

std::int64_t HoldTimer::marginUs() const { return marginUs_; }

void HoldTimer::learn(std::int64_t latenessUs)
{
    lateness_[static_cast<std::size_t>(next_)] = std::max<std::int64_t>(0, latenessUs);
    next_ = (next_ + 1) % kWindow;
    const std::int64_t latest = *std::max_element(lateness_.begin(), lateness_.end());
    // A latest of 600 would ask for 625 and is held at 500.
    marginUs_ = std::clamp(latest + kPadUs, kFloorUs, kCeilingUs);
}

}  // namespace korvan
