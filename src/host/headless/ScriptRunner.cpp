/*
 * Carries out the script steps that have come due. Each advanceTo first offers queued typed keys,
 * then walks steps_ from next_ while the step is due, and last checks for the script's end. Queued
 * keys are indexes into steps_, which keeps its size after construction, so they stay valid. A
 * step is wiped once its key or action has been delivered.
 */
#include "host/headless/ScriptRunner.h"

#include <cinttypes>
#include <cstdio>

#include "host/headless/Png.h"
#include "platform/machine.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"
#include "platform/secret.h"

namespace korvan {

namespace {

// A step once applied is not needed again; it may hold a typed password.
void forget(ScriptStep& step)
{
    wipe(step.text.data(), step.text.size());
    if (auto* key = std::get_if<KeyCommand>(&step.command))
        *key = KeyCommand{};
}

}  // namespace

ScriptRunner::ScriptRunner(ScriptSteps steps, bool verbose) : steps_(std::move(steps)), verbose_(verbose) {}

ScriptRunner::~ScriptRunner()
{
    // Covers steps never reached and keys still queued when a run ends early; forgetting a step
    // twice does no harm.
    for (ScriptStep& step : steps_)
        forget(step);
}

void ScriptRunner::advanceTo(std::int64_t nowUs)
{
    feedTypedKeys(nowUs);
    while (next_ < steps_.size() && dueUs_ <= nowUs) {
        ScriptStep& step = steps_[next_];
        const auto* key = std::get_if<KeyCommand>(&step.command);
        const bool queues = key && (key->typed || typingUnderWay());
        // Returning leaves next_ on this step, so later calls try it again until the typed keys
        // are read.
        if (!key && !std::holds_alternative<WaitCommand>(step.command) && typingUnderWay())
            return;
        // Logging comes before next_ moves and the step is wiped, since log reads the text and
        // counts keys from next_. The steps of one click share a line and give one entry.
        if (verbose_ && step.line != lastLoggedLine_) {
            lastLoggedLine_ = step.line;
            log(step, nowUs);
        }
        if (queues) {
            queued_.push_back(next_++);
            // If no typed key is outstanding, this one goes in now; otherwise it stays queued
            // while the loop goes on.
            feedTypedKeys(nowUs);
            continue;
        }
        ++next_;
        apply(step, nowUs);
        forget(step);
    }
    if (next_ == steps_.size() && dueUs_ <= nowUs && !typingUnderWay() && !ranOut_) {
        ranOut_ = true;
        requestEnd(kScriptRanOutStatus);
    }
}

std::int64_t ScriptRunner::nextActionUs() const
{
    if (!typingUnderWay())
        return dueUs_;
    if (keysWaiting() == 0)
        return 0;  // the next key goes in at the next poll
    return std::min(dueUs_, patienceEndUs_);
}

void ScriptRunner::feedTypedKeys(std::int64_t nowUs)
{
    if (typedUnread_ && keysWaiting() > 0) {
        if (nowUs < patienceEndUs_)
            return;
        // With the queue emptied here and typedUnread_ cleared below, typing is over, which frees
        // a held pointer line or snap.
        while (!queued_.empty())
            pushQueued();
    }
    typedUnread_ = false;
    if (queued_.empty())
        return;
    pushQueued();
    typedUnread_ = true;
    patienceEndUs_ = nowUs + kTypedKeyPatienceUs;
}

void ScriptRunner::pushQueued()
{
    ScriptStep& step = steps_[queued_.front()];
    queued_.pop_front();
    pressKey(std::get<KeyCommand>(step.command).key);
    forget(step);
}

// A wait counts from nowUs, not from the old dueUs_: wait 50 applied at 120000 makes the next step
// due at 170000. Other commands leave dueUs_ alone, so the step after them is due at once.
void ScriptRunner::apply(const ScriptStep& step, std::int64_t nowUs)
{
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

// A line that types characters into a password field shows only how many it typed (named
// keys, such as enter, are no part of a password and are shown).
void ScriptRunner::log(const ScriptStep& step, std::int64_t nowUs) const
{
    const auto* key = std::get_if<KeyCommand>(&step.command);
    const bool typesCharacter = key && !key->key.extended && key->key.code >= 32 && key->key.code <= 126;
    std::string shown;
    if (secretTyping() && typesCharacter) {
        // For type abc the three steps share a line and next_ is still at the first, so the count
        // is 3.
        std::size_t keys = 0;
        for (std::size_t i = next_; i < steps_.size() && steps_[i].line == step.line; ++i)
            ++keys;
        const bool typeLine = step.text.compare(step.text.find_first_not_of(" \t"), 4, "type") == 0;
        shown = std::string(typeLine ? "type" : "key") + " (" + std::to_string(keys) +
                (keys == 1 ? " character)" : " characters)");
    }
    std::fprintf(stderr, "[%" PRId64 ".%03" PRId64 " s] line %d: %s\n", nowUs / 1'000'000, nowUs / 1000 % 1000,
                 step.line, shown.empty() ? step.text.c_str() : shown.c_str());
}

}  // namespace korvan
