/*
 * Turns a word from the command line into a device number, and a number into the label shown to
 * the user. namedDevice() tries the word as a number, then as an exact name, then as a name
 * without regard to case, and the first of these that applies settles the result. A word that
 * matches nothing gets an error text with the nearest names by edit distance.
 */
#include "cli/device_names.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <utility>
#include <vector>

#include "cli/messages.h"
#include "store/editDistance.h"

namespace korvan::cli {
namespace {

constexpr int kMaxDevice = 32767;
constexpr std::size_t kNearestShown = 3;

std::string lowered(std::string text)
{
    // The character passes through unsigned char because std::tolower is undefined for negative
    // values, which bytes above 127 become where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// `"Pump 1" (7), "Pump 2" (8)`.
std::string shownNames(const std::vector<int>& devices, const DeviceNames& names)
{
    std::string text;
    for (const int device : devices)
        text += (text.empty() ? "" : ", ") + quote(names.at(device)) + " (" + std::to_string(device) + ")";
    return text;
}

}  // namespace

NamedDevice namedDevice(const std::string& word, const DeviceNames& names, int lowest)
{
    const std::size_t sign = word.starts_with('-') ? 1 : 0;
    const bool number = word.size() > sign && word.find_first_not_of("0123456789", sign) == std::string::npos;
    const std::string range = "a whole number from " + std::to_string(lowest) + " to " + std::to_string(kMaxDevice);
    if (number) {
        int value = 0;
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        // A number too large for int fails in from_chars, so 99999999999 is refused just as 32768
        // is.
        if (error != std::errc() || end != word.data() + word.size() || value < lowest || value > kMaxDevice)
            return {std::nullopt, quote(word) + " is not a device number (" + range + ")"};
        return {value, {}};
    }

    std::vector<int> exact;
    std::vector<int> folded;
    for (const auto& [device, name] : names) {
        if (name == word)
            exact.push_back(device);
        if (lowered(name) == lowered(word))
            folded.push_back(device);
    }
    // With 3 named "Pump" and 4 named "PUMP", the word "Pump" gives 3, while "pump" folds to both
    // and is refused.
    const std::vector<int>& found = exact.empty() ? folded : exact;
    if (found.size() == 1)
        return {found.front(), {}};
    if (found.size() > 1)
        return {std::nullopt, quote(word) + " names more than one device: " + shownNames(found, names) +
                                  "; give the number"};

    if (names.empty())
        return {std::nullopt, quote(word) + " is not a device: give " + range +
                                  " (no device has a name: [devices] in the settings gives them names)"};
    std::vector<std::pair<std::size_t, int>> byDistance;
    for (const auto& [device, name] : names)
        byDistance.emplace_back(editDistance(lowered(word), lowered(name)), device);
    // Equal distances keep the map's ascending device numbers, since the sort is stable.
    std::stable_sort(byDistance.begin(), byDistance.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Those as near as a likely typo (a third of the letters wrong), else just the nearest.
    const std::size_t nearEnough = std::max<std::size_t>(1, (word.size() + 2) / 3);
    std::vector<int> nearest;
    // A word of 7 letters allows (7 + 2) / 3 = 3 edits; the first entry is taken however far off
    // it is, so the list is never empty here.
    for (std::size_t i = 0; i < byDistance.size() && nearest.size() < kNearestShown; ++i)
        if (i == 0 || byDistance[i].first <= nearEnough)
            nearest.push_back(byDistance[i].second);
    return {std::nullopt, quote(word) + " is not a device: give " + range + " or a name of [devices]; the nearest " +
                              (nearest.size() == 1 ? "is " : "are ") + shownNames(nearest, names)};
}

std::string deviceLabel(int device, const DeviceNames& names)
{
    const auto found = names.find(device);
    return found == names.end() ? std::to_string(device) : std::to_string(device) + " (" + found->second + ")";
}

}  // namespace korvan::cli
