// Small helpers for what the command line says: values shown safely in messages, the nearest
// valid word for a mistyped one, and confirmations (stderr, silenced by --quiet).
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace korvan::cli {

// The text in double quotes, with control characters, quotes and bytes outside printable
// ASCII escaped, so a message never carries raw terminal controls.
std::string quote(std::string_view text);

// The candidate closest to `text` when it is close enough to be a likely typo (about a
// third of its letters wrong at most), else empty.
std::string nearestWord(std::string_view text, std::span<const std::string_view> candidates);

// " (did you mean X?)" for the nearest candidate, or nothing.
std::string didYouMean(std::string_view text, std::span<const std::string_view> candidates);

// A confirmation of what a command did: a message on stderr, never on stdout (which carries
// results, such as a trace written to "-"), and nothing at all when quiet.
void confirm(bool quiet, const std::string& text);

}  // namespace korvan::cli
