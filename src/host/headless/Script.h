// The headless host's input: a script of timed pointer and keyboard actions and snapshots.
//
// One command a line; blank lines are ignored; a word starting with '#' begins a comment
// that runs to the end of the line (except inside the text of `type`, which is the rest of
// the line as written). Coordinates are screen pixels.
//
//   wait MS            the program runs for MS milliseconds of virtual time
//   move X Y           the pointer moves to (X, Y)
//   down B / up B      button B (left or right) goes down or up
//   click X Y          move X Y, down left, wait 50, up left, wait 400
//   rclick X Y         the same with the right button
//   key NAME           one key: a printable character, or enter tab esc backspace space
//                      up down left right home end pgup pgdn ins del f1 ... f12
//   type TEXT          each character of TEXT as one key, each given when the program has
//                      read the one before; a later key, pointer line or snap waits for the
//                      last to be read, a wait does not (see ScriptRunner)
//   snap FILE.png      a picture of the screen as the operator sees it
//
// parseScript is a pure function of the text, so the whole script is checked before the
// program starts and the parser can be fuzzed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/DosKey.h"
#include "platform/secret.h"

namespace korvan {

struct WaitCommand {
    std::int64_t ms = 0;
    bool operator==(const WaitCommand&) const = default;
};
struct MoveCommand {
    int x = 0, y = 0;
    bool operator==(const MoveCommand&) const = default;
};
struct ButtonCommand {
    int bit = 0;  // 0 left, 1 right, as the pointer device numbers them
    bool down = false;
    bool operator==(const ButtonCommand&) const = default;
};
struct KeyCommand {
    DosKey key;
    bool typed = false;  // one of a `type` line's keys (see ScriptRunner)
    bool operator==(const KeyCommand&) const = default;
};
struct SnapCommand {
    std::string path;
    bool operator==(const SnapCommand&) const = default;
};

using ScriptCommand = std::variant<WaitCommand, MoveCommand, ButtonCommand, KeyCommand, SnapCommand>;

// One command with the line it came from (a click gives several commands of one line).
struct ScriptStep {
    int line = 0;
    std::string text;
    ScriptCommand command;
};

// A script may type a password, so its steps are wiped wherever they are freed.
using ScriptSteps = std::vector<ScriptStep, WipingAllocator<ScriptStep>>;

struct ScriptError {
    int line = 0;
    std::string text;
    std::string reason;
    std::string message() const;  // "line 3: unknown command \"jump\": jump 3 4"
};

struct ParsedScript {
    ScriptSteps steps;
    std::optional<ScriptError> error;  // the first malformed line; steps is then empty
};

ParsedScript parseScript(std::string_view text);

// The key a script's `key NAME` means, if NAME is one.
std::optional<DosKey> keyNamed(std::string_view name);

}  // namespace korvan
