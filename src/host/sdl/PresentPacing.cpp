/*
 * Decides from frame generations and the times passed in whether a picture is due. The caller
 * reports each picture through presented, which sets the baseline for the next decide; timeoutMs
 * gives the matching sleep and relies on the hold that decide starts.
 */
#include "host/sdl/PresentPacing.h"

namespace korvan {

PresentPacing::PresentPacing(std::uint64_t intervalMs, std::uint64_t startedMs, std::uint64_t shownGeneration)
    : intervalMs_(intervalMs), startedMs_(startedMs), shown_(shownGeneration)
{
}

bool PresentPacing::firstScreenDrawn(std::uint64_t nowMs, const ProgramFrame& frame)
{
    firstScreenDrawn_ = firstScreenDrawn_ || frame.polled || nowMs - startedMs_ >= kFirstPictureWaitMs;
    return firstScreenDrawn_;
}

PresentPacing::Verdict PresentPacing::decide(std::uint64_t nowMs, const ProgramFrame& frame)
{
    if (!firstScreenDrawn(nowMs, frame) || frame.generation == shown_)
        return Verdict::wait;
    const bool answering = inputAtMs_ && nowMs - *inputAtMs_ < kAnswerMs;
    if (!answering) {
        heldSinceMs_.reset();
        return lastPresentMs_ && nowMs - *lastPresentMs_ < intervalMs_ ? Verdict::wait : Verdict::present;
    }
    // A rest newer than the last picture means finished drawing is still unshown, so the pace is
    // skipped.
    if (frame.resting > shown_)
        return Verdict::present;
    // The hold counts from the first refusal, not from each call, so steady drawing cannot keep
    // putting the picture off.
    if (!heldSinceMs_)
        heldSinceMs_ = nowMs;
    return nowMs - *heldSinceMs_ < intervalMs_ ? Verdict::awaitRest : Verdict::present;
}

void PresentPacing::presented(std::uint64_t nowMs, std::uint64_t generation)
{
    heldSinceMs_.reset();
    shown_ = generation;
    lastPresentMs_ = nowMs;
}

std::optional<std::uint64_t> PresentPacing::timeoutMs(std::uint64_t nowMs, const ProgramFrame& frame)
{
    if (frame.generation == shown_)
        return std::nullopt;
    // The test guards the unsigned subtraction. With since 100, span 16 and now 105, 11 is left.
    const auto left = [nowMs](std::uint64_t since, std::uint64_t span) {
        return nowMs - since >= span ? 0 : span - (nowMs - since);
    };
    if (!firstScreenDrawn(nowMs, frame))
        return left(startedMs_, kFirstPictureWaitMs);
    if (heldSinceMs_)
        return left(*heldSinceMs_, intervalMs_);
    return lastPresentMs_ ? left(*lastPresentMs_, intervalMs_) : 0;
}

}  // namespace korvan
