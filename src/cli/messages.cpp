#include "cli/messages.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace korvan::cli {

std::string quote(std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte > 0x7e) {
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xf];
        } else {
            out += c;
        }
    }
    return out + '"';
}

namespace {

// Edits (insert, delete, change, swap two neighbours) that turn a into b.
std::size_t editDistance(std::string_view a, std::string_view b)
{
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

}  // namespace

std::string nearestWord(std::string_view text, std::span<const std::string_view> candidates)
{
    std::string_view best;
    std::size_t bestDistance = 0;
    for (const std::string_view candidate : candidates) {
        const std::size_t distance = editDistance(text, candidate);
        // Between two as near, the one the text begins ("of": off rather than on).
        const bool better = distance < bestDistance || (distance == bestDistance && candidate.starts_with(text) &&
                                                        !best.starts_with(text));
        if (best.empty() || better) {
            best = candidate;
            bestDistance = distance;
        }
    }
    const std::size_t longer = std::max(text.size(), best.size());
    if (best.empty() || bestDistance == 0 || bestDistance > std::max<std::size_t>(1, (longer + 2) / 3))
        return {};
    return std::string(best);
}

std::string didYouMean(std::string_view text, std::span<const std::string_view> candidates)
{
    const std::string nearest = nearestWord(text, candidates);
    return nearest.empty() ? std::string() : " (did you mean " + nearest + "?)";
}

void confirm(bool quiet, const std::string& text)
{
    if (!quiet)
        std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace korvan::cli
