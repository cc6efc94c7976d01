// Plays a parsed script against the emulated PC on virtual time.
//
// The runner keeps a script time, where the next line is due. The virtual clock calls
// advanceTo with every new time; the runner then applies, in order, every line due at or
// before it. A wait moves the script time to MS milliseconds after the moment it is applied,
// so a line that came due while the program was busy in a long wait is applied when the
// program next looks, and the wait after it still runs in full. When the last line has been applied and its
// wait has elapsed while the program still runs, the runner asks the program to end with
// status 124 (honoured at the program's next input poll).
#pragma once

#include <cstdint>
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

    void advanceTo(std::int64_t nowUs);
    // The time of the runner's next action: the next line, or the end of the script.
    std::int64_t nextActionUs() const { return dueUs_; }

    bool snapFailed() const { return snapFailed_; }

private:
    void apply(const ScriptStep& step, std::int64_t nowUs);
    void log(const ScriptStep& step, std::int64_t nowUs) const;

    ScriptSteps steps_;
    bool verbose_;
    std::size_t next_ = 0;
    std::int64_t dueUs_ = 0;
    bool ranOut_ = false;
    bool snapFailed_ = false;
    int lastLoggedLine_ = 0;
};

}  // namespace korvan
