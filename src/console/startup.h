// Start-up and the navigation between the screens: the program as main runs it.
#pragma once

#include <filesystem>
#include <string>

namespace korvan {

struct ProgramConfig {
    std::string passwordHash;  // Argon2id, as crypto_pwhash_str writes it
    std::string institution;   // the main screen's fixed texts, already fitted to length
    std::string town;
    std::string contact;
    std::string slogan;
    std::filesystem::path groupDir = ".";  // where the group manager finds the group files
};

// Start-up (graphics, mouse, port to 0, login) and the screens until the program ends.
// The port must be installed (setPort) first. Returns the exit status; without a password
// hash it explains on stderr how to set one and returns 2 before anything is shown.
int runProgram(const ProgramConfig& config);

// The configuration runProgram was started with (for the screens' fixed texts).
const ProgramConfig& runningConfig();

}  // namespace korvan
