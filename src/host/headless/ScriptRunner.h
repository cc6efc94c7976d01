// Plays a parsed script against the emulated PC on virtual time.
//
// The runner keeps a script time, where the next line is due. The virtual clock calls
// advanceTo with every new time; the runner then applies, in order, every line due at or
// before it. A wait moves the script time to MS milliseconds after the moment it is applied,
// so a line that came due while the program was busy in a long wait is applied when the
// program next looks, and the wait after it still runs in full. When the last line has been applied and its
// wait has elapsed while the program still runs, the runner asks the program to end with
// status 124 (honoured at the program's next input poll).
//
// The keys of a `type` line go in one at a time, as a person's would: each waits in the
// runner until the program has read every key before it. Keys of later lines queue behind
// them; a pointer line or a snap waits until the last is read. Waits are not held, so a wait
// after `type` counts from the moment the line was due, and the line after it comes when the
// wait has run out or the last key is read, whichever is later. A key the program leaves
// unread for kTypedKeyPatienceUs (a screen that reads no keys) lets the rest in at once.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "host/headless/Script.h"

namespace korvan {

inline constexpr int kScriptRanOutStatus = 124;

class ScriptRunner {
public:
    ScriptRunner(ScriptSteps steps, bool verbose);
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    static constexpr std::int64_t kTypedKeyPatienceUs = 1'000'000;

    void advanceTo(std::int64_t nowUs);
    // The time of the runner's next action: the next line, the end of the script, or, while
    // typed keys are under way, the next key (as soon as the program has read the last).
    std::int64_t nextActionUs() const;

    bool snapFailed() const { return snapFailed_; }

private:
    void apply(const ScriptStep& step, std::int64_t nowUs);
    // Hands the program the next queued key once it has read the last.
    void feedTypedKeys(std::int64_t nowUs);
    void pushQueued();
    bool typingUnderWay() const { return typedUnread_ || !queued_.empty(); }
    void log(const ScriptStep& step, std::int64_t nowUs) const;

    ScriptSteps steps_;
    bool verbose_;
    std::size_t next_ = 0;
    std::int64_t dueUs_ = 0;
    bool ranOut_ = false;
    std::deque<std::size_t> queued_;  // steps of keys not yet handed over, in order
    bool typedUnread_ = false;       // a key was handed over from the queue and may be unread
    std::int64_t patienceEndUs_ = 0;
    bool snapFailed_ = false;
    int lastLoggedLine_ = 0;
};

}  // namespace korvan
