#include "host/headless/ScriptRunner.h"

#include <cinttypes>
#include <cstdio>

#include "host/headless/Png.h"
#include "platform/machine.h"
#include "platform/pointer.h"

namespace korvan {

ScriptRunner::ScriptRunner(std::vector<ScriptStep> steps, bool verbose) : steps_(std::move(steps)), verbose_(verbose) {}

void ScriptRunner::advanceTo(std::int64_t nowUs)
{
    while (next_ < steps_.size() && dueUs_ <= nowUs)
        apply(steps_[next_++], nowUs);
    if (next_ == steps_.size() && dueUs_ <= nowUs && !ranOut_) {
        ranOut_ = true;
        requestEnd(kScriptRanOutStatus);
    }
}

void ScriptRunner::apply(const ScriptStep& step, std::int64_t nowUs)
{
    if (verbose_ && step.line != lastLoggedLine_) {
        lastLoggedLine_ = step.line;
        std::fprintf(stderr, "[%" PRId64 ".%03" PRId64 " s] line %d: %s\n", nowUs / 1'000'000,
                     nowUs / 1000 % 1000, step.line, step.text.c_str());
    }
    struct Apply {
        ScriptRunner& runner;
        std::int64_t nowUs;
        // A wait read late (the program was busy) still gives the program its full time.
        void operator()(const WaitCommand& wait) const { runner.dueUs_ = nowUs + wait.ms * 1000; }
        void operator()(const MoveCommand& move) const { pointerMoveTo(move.x, move.y); }
        void operator()(const ButtonCommand& button) const { pointerSetButton(button.bit, button.down); }
        void operator()(const KeyCommand& key) const { pressKey(key.key); }
        void operator()(const SnapCommand& snap) const
        {
            if (auto error = writeScreenPng(snap.path)) {
                std::fprintf(stderr, "korvan: snap: %s\n", error->c_str());
                runner.snapFailed_ = true;
            }
        }
    };
    std::visit(Apply{*this, nowUs}, step.command);
}

}  // namespace korvan
