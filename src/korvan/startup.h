// Start-up and the navigation between the screens: the program as main runs it.
#pragma once

#include <string>

namespace korvan {

struct ProgramConfig {
    std::string passwordHash;  // Argon2id, as crypto_pwhash_str writes it
    std::string institution;   // the main screen's fixed texts, already fitted to length
    std::string town;
    std::string contact;
    std::string slogan;
};

// Start-up (graphics, mouse, port to 0, login) and the screens until the program ends.
// The port must be installed (setPort) first. Returns the exit status.
int runProgram(const ProgramConfig& config);

}  // namespace korvan
