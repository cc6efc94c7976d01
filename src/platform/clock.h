// Time for the emulated PC: a monotonic microsecond clock and the waits built on it.
//
// Two clocks stand behind one interface. The real clock sleeps through user-interface waits
// to an absolute deadline (an idle screen costs little CPU) and spins for precise waits (the
// port protocol's 1 ms pulses). The virtual clock of the headless host advances instantly;
// every input poll costs it kPollCostUs, so loops that poll without waiting still move on.
#pragma once

#include <cstdint>
#include <functional>

namespace korvan {

class Clock {
public:
    virtual ~Clock() = default;
    // Microseconds since the clock was made.
    virtual std::int64_t nowUs() = 0;
    // User-interface wait: returns at or a little after the deadline.
    virtual void sleepUntilUs(std::int64_t deadline) = 0;
    // Precise wait: returns as close to the deadline as the machine allows.
    virtual void preciseUntilUs(std::int64_t deadline) = 0;
    // What one poll of the keyboard or the mouse costs (nothing on the real clock).
    virtual void chargePoll() {}
};

class RealClock final : public Clock {
public:
    RealClock();
    std::int64_t nowUs() override;
    void sleepUntilUs(std::int64_t deadline) override;
    void preciseUntilUs(std::int64_t deadline) override;
    // A loop that polls without ever waiting (a screen whose idle work has no delay, the text
    // field's typing loop) would keep a core busy: a poll that comes more than kBusyPollUs
    // after the thread last slept first rests for kPollRestUs.
    void chargePoll() override;
    static constexpr std::int64_t kBusyPollUs = 20;
    static constexpr std::int64_t kPollRestUs = 1000;

private:
    std::int64_t originNs_;
};

class VirtualClock final : public Clock {
public:
    static constexpr std::int64_t kPollCostUs = 5;
    std::int64_t nowUs() override { return now_; }
    void sleepUntilUs(std::int64_t deadline) override { advanceTo(deadline); }
    void preciseUntilUs(std::int64_t deadline) override { advanceTo(deadline); }
    void chargePoll() override { advanceTo(now_ + kPollCostUs); }

    // Called with the new time whenever time moves on (the script runner hooks in here). It
    // may feed input and take pictures, but not wait or poll: that would move time on again
    // from inside the observer.
    void setObserver(std::function<void(std::int64_t)> observer) { observer_ = std::move(observer); }
    void advanceTo(std::int64_t t);

private:
    std::int64_t now_ = 0;
    std::function<void(std::int64_t)> observer_;
};

// The clock in use (a RealClock unless a host installs another).
Clock& clock();
void setClock(Clock* c);

// The DOS-style user-interface wait of ms milliseconds.
void delay(int ms);
// Microseconds on the clock in use.
std::int64_t nowUs();

}  // namespace korvan
