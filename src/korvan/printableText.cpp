/*
 * Makes text visible as printable ASCII by escaping every other byte; the backslash is doubled, so
 * an escape cannot be confused with the same characters in the input.
 */
#include "korvan/printableText.h"

namespace korvan {

std::string printableText(std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string shown;
    for (const char c : text) {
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

}  // namespace korvan
