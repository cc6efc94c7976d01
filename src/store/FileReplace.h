// Replacing a file so that a crash at any moment leaves either the old content or the new:
// the bytes go to a temporary file in the same directory, are flushed to disk, and the
// temporary file is renamed over the target; then the directory itself is flushed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace korvan {

// The temporary file of `path` is ".NAME.korvan-tmp-" plus six random letters and digits,
// beside it: a name that says whose it is, so that a sweep of files left by a crashed writer
// never takes an operator's ".NAME.backup".
std::string temporaryPrefix(const std::filesystem::path& path);
inline constexpr std::size_t temporarySuffixLength = 6;

// Returns a message naming the file and the failing step; the old file is then unchanged
// and no temporary file is left behind.
std::optional<std::string> replaceFile(const std::filesystem::path& path, std::string_view bytes,
                                       mode_t mode);

// Creates `path`, which must not exist yet (nor be a link), with these bytes, flushed to
// disk. Returns a message when it exists already or cannot be written; a part written is
// removed again.
std::optional<std::string> createNewFile(const std::filesystem::path& path, std::string_view bytes, mode_t mode);

}  // namespace korvan
