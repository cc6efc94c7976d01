// The real clock and the virtual clock, and the DOS-style delay built on whichever is in use.
//
// The real clock reads CLOCK_MONOTONIC. User-interface waits run ahead of it by up to a
// frame, then sleep to an absolute deadline on a futex that the host's input wakes; precise
// waits sleep until shortly before the deadline and spin on the clock for the rest.
// Both ask the kernel for the smallest timer slack for the waiting thread, so a sleep ends
// within some tens of microseconds of its deadline instead of the default 50 us and more.
#include "platform/clock.h"

#include <linux/futex.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>

#include "platform/machine.h"

namespace korvan {

namespace {

constexpr std::int64_t kNsPerUs = 1000;
constexpr std::int64_t kNsPerS = 1'000'000'000;
// A precise wait sleeps only while the deadline is further away than this, then spins.
constexpr std::int64_t kSpinWindowUs = 300;
// A delay that starts within this time after the previous delay woke up is shortened by the
// lateness of the delays before it (by at most kMaxCatchUpUs; the rest is owed to the delays
// that follow, up to kMaxOwedUs in all), so an idle loop of delay(1) keeps a 1 ms period
// although every wake-up comes a little late and some come milliseconds late. The virtual
// clock is never late, so there every delay lasts exactly its milliseconds.
constexpr std::int64_t kAnchorWindowUs = 1000;
constexpr std::int64_t kMaxCatchUpUs = 500;
constexpr std::int64_t kMaxOwedUs = 20'000;

std::int64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * kNsPerS + ts.tv_nsec;
}

void useFineTimerSlack() {
    thread_local bool done = false;
    if (done) return;
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    done = true;
}

timespec timespecOf(std::int64_t ns) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ns / kNsPerS);
    ts.tv_nsec = static_cast<long>(ns % kNsPerS);
    return ts;
}

void sleepUntilNs(std::int64_t absoluteNs) {
    useFineTimerSlack();
    const timespec ts = timespecOf(absoluteNs);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

RealClock& defaultClock() {
    static RealClock real;
    return real;
}

std::atomic<Clock*> current{nullptr};
struct LastDelay {
    bool valid = false;
    std::int64_t wokeUs = 0;
    std::int64_t owedUs = 0;  // lateness not yet made up
};
LastDelay lastDelay;

}  // namespace

RealClock::RealClock() : originNs_(monotonicNs()) {}

std::int64_t RealClock::wallUs() const { return (monotonicNs() - originNs_) / kNsPerUs; }

std::int64_t RealClock::nowUs() { return std::max(wallUs(), programUs_.load(std::memory_order_relaxed)); }

void RealClock::sleepUntilUs(std::int64_t deadline) {
    waitedSincePoll_ = true;
    const std::int64_t wall = wallUs();
    if (deadline <= wall) return;
    if (onWallClock_.load(std::memory_order_relaxed) != 0) {
        sleepUntilNs(originNs_ + deadline * kNsPerUs);
        return;
    }
    if (deadline > wall + kLeadUs) {
        if (!sleepUntilInput(deadline)) return;
        // Input came: the wait ends once its deadline lies within the lead. The input has had
        // its wake; a wait before the next poll sleeps in full again.
        inputSincePoll_.store(0, std::memory_order_relaxed);
        if (deadline - kLeadUs > wallUs()) sleepUntilNs(originNs_ + (deadline - kLeadUs) * kNsPerUs);
    }
    if (deadline > programUs_.load(std::memory_order_relaxed)) programUs_.store(deadline, std::memory_order_relaxed);
}

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) && std::atomic<std::uint32_t>::is_always_lock_free,
              "the input flag serves as a futex word");

bool RealClock::sleepUntilInput(std::int64_t deadline) {
    useFineTimerSlack();
    const std::int64_t deadlineNs = originNs_ + deadline * kNsPerUs;
    const timespec ts = timespecOf(deadlineNs);
    auto* word = reinterpret_cast<std::uint32_t*>(&inputSincePoll_);
    for (;;) {
        if (inputSincePoll_.load(std::memory_order_acquire) != 0) return true;
        if (monotonicNs() >= deadlineNs) return false;
        // An absolute CLOCK_MONOTONIC deadline; returns at once if the word is no longer 0.
        syscall(SYS_futex, word, FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG, 0u, &ts, nullptr, FUTEX_BITSET_MATCH_ANY);
    }
}

void RealClock::inputArrived() {
    if (inputSincePoll_.exchange(1, std::memory_order_acq_rel) == 0)
        syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&inputSincePoll_), FUTEX_WAKE | FUTEX_PRIVATE_FLAG, 1, nullptr,
                nullptr, 0);
}

void RealClock::sleepOffLead() {
    const std::int64_t ahead = programUs_.load(std::memory_order_relaxed);
    if (ahead > wallUs()) sleepUntilNs(originNs_ + ahead * kNsPerUs);
}

void RealClock::enterWallClock() {
    onWallClock_.fetch_add(1, std::memory_order_relaxed);
    sleepOffLead();
}

void RealClock::leaveWallClock() { onWallClock_.fetch_sub(1, std::memory_order_relaxed); }

void RealClock::preciseUntilUs(std::int64_t deadline) {
    waitedSincePoll_ = true;
    sleepOffLead();
    const std::int64_t deadlineNs = originNs_ + deadline * kNsPerUs;
    if (deadlineNs - monotonicNs() > kSpinWindowUs * kNsPerUs)
        sleepUntilNs(deadlineNs - kSpinWindowUs * kNsPerUs);
    while (monotonicNs() < deadlineNs) {
    }
}

void RealClock::chargePoll(PollSeen seen) {
    if (waitedSincePoll_ || seen.state != lastPollState_) sitesSinceWait_.clear();
    if (std::find(sitesSinceWait_.begin(), sitesSinceWait_.end(), seen.site) != sitesSinceWait_.end()) {
        sleepUntilUs(nowUs() + kPollRestUs);
        sitesSinceWait_.clear();
    }
    sitesSinceWait_.push_back(seen.site);
    waitedSincePoll_ = false;
    lastPollState_ = seen.state;
    // What the poll reads next includes every input that came before this.
    inputSincePoll_.store(0, std::memory_order_release);
}

void VirtualClock::chargePoll(PollSeen seen) {
    if (!quiet_ || seen.state != quietState_) {
        quiet_ = true;
        quietState_ = seen.state;
        quietSites_.clear();
    }
    quietSites_.push_back(seen.site);
    if (quietSites_.size() == 2 * kSkipRound) {
        const auto middle = quietSites_.begin() + kSkipRound;
        if (nextAction_ && std::equal(quietSites_.begin(), middle, middle)) {
            // The polls still to come before the action are at now_ + k * kPollCostUs, k >= 1.
            const std::int64_t before = (nextAction_() - now_ - 1) / kPollCostUs;
            const std::int64_t rounds = (before - 1) / static_cast<std::int64_t>(kSkipRound);
            if (rounds > 0) advanceTo(now_ + rounds * static_cast<std::int64_t>(kSkipRound) * kPollCostUs);
        }
        quietSites_.erase(quietSites_.begin(), middle);
    }
    advanceTo(now_ + kPollCostUs);
}

void VirtualClock::advanceTo(std::int64_t t) {
    if (t <= now_) return;
    now_ = t;
    if (observer_) observer_(now_);
}

Clock& clock() {
    Clock* c = current.load(std::memory_order_acquire);
    return c ? *c : defaultClock();
}

void setClock(Clock* c) {
    current.store(c, std::memory_order_release);
    lastDelay = {};
}

void delay(int ms) {
    if (ms <= 0) return;
    programRests();
    Clock& c = clock();
    const std::int64_t now = c.nowUs();
    std::int64_t deadline = now + static_cast<std::int64_t>(ms) * 1000;
    const std::int64_t owed = lastDelay.valid && now - lastDelay.wokeUs < kAnchorWindowUs ? lastDelay.owedUs : 0;
    const std::int64_t madeUp = std::min(owed, kMaxCatchUpUs);
    deadline -= madeUp;
    c.sleepUntilUs(deadline);
    const std::int64_t woke = c.nowUs();
    const std::int64_t late = std::max<std::int64_t>(0, woke - deadline);
    lastDelay = {true, woke, std::min(kMaxOwedUs, owed - madeUp + late)};
}

std::int64_t nowUs() { return clock().nowUs(); }

OnWallClock::OnWallClock() : clock_(clock()) { clock_.enterWallClock(); }

OnWallClock::~OnWallClock() { clock_.leaveWallClock(); }

}  // namespace korvan
