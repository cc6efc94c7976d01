/*
 * Queues button changes with due times that never decrease, so applyDue need look only at the
 * front and nextDueMs can report it.
 */
#include "host/sdl/ButtonEvents.h"

#include <algorithm>

#include "platform/pointer.h"

namespace korvan {

void ButtonEvents::add(int bit, bool down, std::uint64_t nowMs)
{
    if (bit < 0 || bit > 2)
        return;
    // With a press at 1000 and its release at 1010, the release waits until 1050, and a press at
    // 1020 is also due at 1050, behind it.
    std::uint64_t due = waiting_.empty() ? nowMs : std::max(nowMs, waiting_.back().dueMs);
    if (down)
        pressedAtMs_[bit] = due;
    else
        due = std::max(due, pressedAtMs_[bit] + kMinPressMs);
    waiting_.push_back({bit, down, due});
    applyDue(nowMs);
}

bool ButtonEvents::applyDue(std::uint64_t nowMs)
{
    bool applied = false;
    while (!waiting_.empty() && waiting_.front().dueMs <= nowMs) {
        pointerSetButton(waiting_.front().bit, waiting_.front().down);
        waiting_.pop_front();
        applied = true;
    }
    return applied;
}

std::optional<std::uint64_t> ButtonEvents::nextDueMs() const
{
    if (waiting_.empty())
        return std::nullopt;
    return waiting_.front().dueMs;
}

}  // namespace korvan
