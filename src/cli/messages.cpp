/*
 * Quotes text for messages, suggests the known word nearest to a mistyped one, and prints
 * confirmations to standard error. The suggestion is built in two steps, and an empty answer from
 * the search leaves the message without one.
 */
#include "cli/messages.h"

#include <algorithm>
#include <cstdio>

#include "store/editDistance.h"
#include "store/printableText.h"

namespace korvan::cli {

std::string quote(std::string_view text) { return quotedText(text); }

std::string nearestWord(std::string_view text, std::span<const std::string_view> candidates)
{
    std::string_view best;
    std::size_t bestDistance = 0;
    for (const std::string_view candidate : candidates) {
        const std::size_t distance = editDistance(text, candidate);
        // Between two as near, the one the text begins ("of": off rather than on).
        const bool better = distance < bestDistance || (distance == bestDistance && candidate.starts_with(text) &&
                                                        !best.starts_with(text));
        // The first candidate is always taken, as bestDistance means nothing before that.
        if (best.empty() || better) {
            best = candidate;
            bestDistance = distance;
        }
    }
    // About a third of the longer word may differ, and at least one letter. For "lst" and "list"
    // the limit is (4 + 2) / 3 = 2 and the distance 1, so "list" is suggested. An exact match
    // suggests nothing.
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
