// When the window host shows the program's frame: at the display's pace for changes of the
// program's own (the slogan's steps), at once for a frame that answers input.
//
// The first picture waits for the program's first input poll, when its first screen is
// drawn: shown earlier, a half-drawn login dialog would hold the rest back for a frame. A
// program that does not poll soon is shown anyway.
//
// A frame that answers input (drawn within kAnswerMs of it) is shown as soon as the program
// has drawn it whole, that is, as soon as it comes to rest (an input poll or a wait), not at
// the next paced slot; until then it is held back, for a frame at most.
//
// Times are the host's milliseconds; nothing here looks at a clock or a window.
#pragma once

#include <cstdint>
#include <optional>

namespace korvan {

// What the program has drawn, as the host sees it.
struct ProgramFrame {
    std::uint64_t generation;  // the frame as it stands
    std::uint64_t resting;     // the frame when the program last came to rest
    bool polled;               // the program has polled for input at least once
};

class PresentPacing {
public:
    static constexpr std::uint64_t kFirstPictureWaitMs = 200;
    static constexpr std::uint64_t kAnswerMs = 250;

    enum class Verdict {
        wait,       // not yet: the next one is due at timeoutMs
        awaitRest,  // an answer to input, drawn but not whole: wake at the program's rest
        present,
    };

    PresentPacing(std::uint64_t intervalMs, std::uint64_t startedMs, std::uint64_t shownGeneration);

    Verdict decide(std::uint64_t nowMs, const ProgramFrame& frame);
    void presented(std::uint64_t nowMs, std::uint64_t generation);
    void inputArrived(std::uint64_t nowMs) { inputAtMs_ = nowMs; }
    bool presentedOnce() const { return lastPresentMs_.has_value(); }
    // How long the host may sleep before a frame is due; nothing when none is (the frame is
    // shown as it stands).
    std::optional<std::uint64_t> timeoutMs(std::uint64_t nowMs, const ProgramFrame& frame);

private:
    bool firstScreenDrawn(std::uint64_t nowMs, const ProgramFrame& frame);

    std::uint64_t intervalMs_;
    std::uint64_t startedMs_;
    std::uint64_t shown_;
    bool firstScreenDrawn_ = false;
    std::optional<std::uint64_t> lastPresentMs_;
    std::optional<std::uint64_t> inputAtMs_;
    std::optional<std::uint64_t> heldSinceMs_;
};

}  // namespace korvan
