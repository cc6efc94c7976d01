// Reading a whole file that korvan takes as input (settings, fonts, scripts, group files):
// only a regular file, and only up to a size fit for what it is. A FIFO or a device in its
// place is refused at once instead of blocking or filling memory, and every refusal is one
// line that names the file and says what is wrong with it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

namespace korvan {

inline constexpr std::size_t kKiB = 1024;
inline constexpr std::size_t kMiB = 1024 * kKiB;

struct FileRead {
    std::optional<std::string> bytes;
    std::string error;  // "PATH: is a FIFO, not a regular file", ...
    bool missing = false;  // the file does not exist (error says so too)
    // Who owns the file that was read, and its mode: from the descriptor the bytes came
    // through, so a check of them is a check of those bytes, whatever the path names now.
    uid_t owner = 0;
    mode_t mode = 0;
};

FileRead readRegularFile(const std::filesystem::path& path, std::size_t limit);

// "64 KiB", "16 MiB": a limit as messages give it.
std::string sizeText(std::size_t bytes);

}  // namespace korvan
