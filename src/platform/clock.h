// Time for the emulated PC: a monotonic microsecond clock and the waits built on it.
//
// Two clocks stand behind one interface. The virtual clock of the headless host advances
// instantly; every input poll costs it kPollCostUs, so loops that poll without waiting still
// move on. A loop that only polls, finding the machine the same every time, would spend
// most of a headless run's wall time on polls that change nothing: the virtual clock skips
// such a loop's polls ahead in whole rounds of kSkipRound polls, to just before the observer
// acts next, so every later poll comes at the same virtual time as without the skip and sees
// the same (see VirtualClock::chargePoll). What a program does must therefore follow from the
// time and its input, never from how many times it polled.
//
// The real clock keeps the program's time, which may run ahead of the wall clock by at most
// RealClock::kLeadUs, one display frame. A user-interface wait (delay, the rest of a busy
// input poll) whose deadline lies within that lead returns at once with the program's time
// at its deadline; a wait beyond it sleeps until the wall clock reaches the deadline, so the
// program's time is back on the wall clock. An idle loop of delay(1) thus wakes about sixty
// times a second, not a thousand, and does the same work: every duration the program
// measures is right to the microsecond in the program's time, and on the wall clock it is
// never more than one frame early. Input from the host ends a sleep early (inputArrived):
// the wait then returns as soon as its deadline lies within the lead, with the program's time
// at the deadline, so the program sees the input at once and at the same time in its own
// time as if it had slept to the end.
//
// Port sequences never run ahead: an OnWallClock scope first sleeps off any lead, and while
// it lasts every wait ends on the wall clock. Precise waits (`preciseUntilUs`) do
// the same and spin for the last part.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace korvan {

// What an input poll saw: the place in the program it was made from, and the machine's
// state (screen and input devices) as the program left it for the poll.
struct PollSeen {
    std::uintptr_t site = 0;
    std::uint64_t state = 0;
};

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
    virtual void chargePoll(PollSeen) {}
    // See OnWallClock.
    virtual void enterWallClock() {}
    virtual void leaveWallClock() {}
    // Host side: input came (a key, a button, the pointer moved, an end was asked for). Safe
    // in a signal handler.
    virtual void inputArrived() {}
};

class RealClock final : public Clock {
public:
    RealClock();
    std::int64_t nowUs() override;
    void sleepUntilUs(std::int64_t deadline) override;
    void preciseUntilUs(std::int64_t deadline) override;
    // A loop that polls without ever waiting (a screen whose idle work has no delay, the text
    // field's typing loop) would keep a core busy: a poll from a place that already polled
    // since the program last waited or the machine last changed (the loop came round again
    // with nothing new) first rests for kPollRestUs, a user-interface wait. The other polls
    // cost nothing, so a loop that waits once a round is not slowed.
    void chargePoll(PollSeen seen) override;
    void enterWallClock() override;
    void leaveWallClock() override;
    // Wakes a user-interface wait under way, or shortens the next one if the program has not
    // polled since; waits on the wall clock (port sequences) are never cut short.
    void inputArrived() override;
    static constexpr std::int64_t kPollRestUs = 1000;
    static constexpr std::int64_t kLeadUs = 16'000;

private:
    std::int64_t wallUs() const;
    void sleepOffLead();
    // Sleeps until the deadline or until input comes; true when input came.
    bool sleepUntilInput(std::int64_t deadline);

    std::int64_t originNs_;
    std::atomic<std::int64_t> programUs_{0};  // where the program's time ran ahead to
    std::atomic<int> onWallClock_{0};
    // 1 when input came since the program's last poll (a futex word).
    std::atomic<std::uint32_t> inputSincePoll_{0};
    // The program's thread only.
    bool waitedSincePoll_ = true;
    std::uint64_t lastPollState_ = 0;
    std::vector<std::uintptr_t> sitesSinceWait_;
};

class VirtualClock final : public Clock {
public:
    static constexpr std::int64_t kPollCostUs = 5;
    // A multiple of every loop length from 1 to 6 polls, and of 8, 10, 12, 15, 20, 24, 30, 40.
    static constexpr std::size_t kSkipRound = 120;
    std::int64_t nowUs() override
    {
        quiet_ = false;
        return now_;
    }
    void sleepUntilUs(std::int64_t deadline) override { wait(deadline); }
    void preciseUntilUs(std::int64_t deadline) override { wait(deadline); }
    // Costs kPollCostUs. When the last 2 * kSkipRound polls came from the same sites in two
    // equal rounds, all saw the same state, and the program neither waited nor read the clock
    // between them, the program is going round a loop that only the observer's next action
    // can change: the clock moves on by whole rounds first, leaving at least one poll before
    // that action.
    void chargePoll(PollSeen seen) override;

    // Called with the new time whenever time moves on (the script runner hooks in here). It
    // may feed input and take pictures, but not wait or poll: that would move time on again
    // from inside the observer.
    void setObserver(std::function<void(std::int64_t)> observer) { observer_ = std::move(observer); }
    // When the observer acts next (polls may be skipped up to it); unset, none are skipped.
    void setNextAction(std::function<std::int64_t()> nextActionUs) { nextAction_ = std::move(nextActionUs); }
    void advanceTo(std::int64_t t);

private:
    void wait(std::int64_t deadline)
    {
        quiet_ = false;
        advanceTo(deadline);
    }

    std::int64_t now_ = 0;
    std::function<void(std::int64_t)> observer_;
    std::function<std::int64_t()> nextAction_;
    // The polls since the program last waited, read the clock or found a different state.
    bool quiet_ = false;
    std::uint64_t quietState_ = 0;
    std::vector<std::uintptr_t> quietSites_;
};

// The clock in use stays on the wall clock for the scope's life (see the top of this file).
class OnWallClock {
public:
    OnWallClock();
    ~OnWallClock();
    OnWallClock(const OnWallClock&) = delete;
    OnWallClock& operator=(const OnWallClock&) = delete;

private:
    Clock& clock_;
};

// The clock in use (a RealClock unless a host installs another).
Clock& clock();
void setClock(Clock* c);

// The DOS-style user-interface wait of ms milliseconds.
void delay(int ms);
// Microseconds on the clock in use.
std::int64_t nowUs();

}  // namespace korvan
