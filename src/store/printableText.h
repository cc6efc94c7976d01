// Names and file contents that came from outside, made safe to show in a message: a name
// with a newline or an Escape sequence must not rewrite the operator's terminal.
#pragma once

#include <string>
#include <string_view>

namespace korvan {

// Printable ASCII as it is; a backslash as "\\"; tab, line feed and carriage return as
// "\t", "\n", "\r"; every other byte as "\xNN".
std::string printableText(std::string_view text);

// The text in double quotes, as the audit log and the command line's messages write it: a
// quote and a backslash behind a backslash, every byte outside printable ASCII as "\xNN".
std::string quotedText(std::string_view text);

// The text as one word of a shell command line an operator can copy: as it is when it holds
// only letters, digits and "_.,+@%=:/-", else in single quotes (a quote inside as '\'').
std::string shellWord(std::string_view text);

}  // namespace korvan
