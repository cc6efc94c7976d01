// The headless host: the program on the calling thread, on a virtual clock, fed by a script,
// its pictures written as PNG files. No window, no audio. The same script always gives the
// same pictures, byte for byte, and runs far faster than real time.
//
//   auto script = loadScript("login.script");          // parse errors: status 2
//   int status = runHeadless({script.steps, "end.png", false}, [] { return runProgram(cfg); });
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/headless/Script.h"

namespace korvan {

struct HeadlessRun {
    ScriptSteps script;
    std::optional<std::filesystem::path> finalSnap;  // written when the program ends, whatever the reason
    bool verbose = false;                            // each script line and tone change on stderr
};

// Reads and parses a script file; the error names the file and, for a malformed line, the
// line number and its text.
struct LoadedScript {
    ScriptSteps steps;
    std::optional<std::string> error;
};
LoadedScript loadScript(const std::filesystem::path& path);

// Runs the program to its end and returns its exit status (124 when the script ran out while
// it still ran; 2 when a picture could not be written).
int runHeadless(HeadlessRun run, const std::function<int()>& program);

}  // namespace korvan
