/*
 * Builds each result byte by byte in a new string: the first two functions replace single bytes
 * with escapes, shellWord quotes the text as a whole.
 */
#include "store/printableText.h"

#include <algorithm>

namespace korvan {

std::string printableText(std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string shown;
    for (const char c : text) {
        // Unsigned, so that a byte from 0x80 up cannot become a negative index: 0xe9 gives hex[14]
        // and hex[9].
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\')
            shown += "\\\\";
        else if (c == '\t')
            shown += "\\t";
        else if (c == '\n')
            shown += "\\n";
        else if (c == '\r')
            shown += "\\r";
        else if (byte >= 0x20 && byte < 0x7f)
            shown += c;
        else
            shown += {'\\', 'x', hex[byte >> 4], hex[byte & 15]};
    }
    return shown;
}

std::string quotedText(std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            out += {'\\', c};
        else if (byte < 0x20 || byte > 0x7e)
            out += {'\\', 'x', hex[byte >> 4], hex[byte & 0xf]};
        else
            out += c;
    }
    return out + '"';
}

std::string shellWord(std::string_view text)
{
    const auto plain = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_.,+@%=:/-").find(c) != std::string_view::npos;
    };
    // An empty text must not pass here: it comes out as '', which a shell still counts as a word.
    if (!text.empty() && std::all_of(text.begin(), text.end(), plain))
        return std::string(text);
    std::string word = "'";
    // Nothing can be escaped inside single quotes, so a quote closes them, adds \' and opens them
    // again.
    for (const char c : text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

}  // namespace korvan
