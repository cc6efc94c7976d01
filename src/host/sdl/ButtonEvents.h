// Button presses from the window system to the pointer device, each held down long enough
// for the program to see it.
//
// The program only polls the button state (the DOS driver's function 3), so a press and
// release that both arrive between two polls would be lost: a quick tap on a touchpad, or a
// synthetic click. A release therefore takes effect no sooner than kMinPressMs after its
// press; later events wait behind it, so the order of presses and releases is kept.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

namespace korvan {

class ButtonEvents {
public:
    static constexpr std::uint64_t kMinPressMs = 50;

    void add(int bit, bool down, std::uint64_t nowMs);
    // Applies every event due by now to the pointer device; true if there was one.
    bool applyDue(std::uint64_t nowMs);
    // When the next waiting event is due, if one waits.
    std::optional<std::uint64_t> nextDueMs() const;

private:
    struct Event {
        int bit;
        bool down;
        std::uint64_t dueMs;
    };
    std::deque<Event> waiting_;
    std::uint64_t pressedAtMs_[3]{};
};

}  // namespace korvan
