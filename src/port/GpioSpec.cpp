/*
 * Turns the text of a `gpio:` port into a GpioSpec, or into a sentence saying what is wrong with
 * it. parseGpioSpec() cuts the text at colons, finds which part holds the comma-separated lines,
 * checks them and then reads the options after them. It works on the text alone and asks no chip
 * whether the lines exist.
 */
#include "port/GpioSpec.h"

#include <algorithm>
#include <cctype>
#include <linux/gpio.h>

namespace korvan {

namespace {

std::vector<std::string> split(const std::string& text, char separator)
{
    // Empty parts are kept, so "17,,22" gives "17", "" and "22" and the gap can be reported. Even
    // an empty text yields one part, which is why the parser may read parts[0] unchecked.
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

bool printable(const std::string& text)
{
    // The unsigned parameter keeps bytes from 0x80 up positive, so they fail the upper bound.
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c > ' ' && c < 0x7f; });
}

}  // namespace

bool isLineOffset(const std::string& line)
{
    // Nine digits at most, so the largest offset, 999999999, fits in 32 bits; ten digits count as
    // a name.
    return !line.empty() && line.size() <= 9 &&
           std::all_of(line.begin(), line.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::variant<GpioSpec, std::string> parseGpioSpec(const std::string& text)
{
    constexpr const char* kSyntax = " (gpio:CHIP:A,B,C or gpio:NAME,NAME,NAME, then any of :active-low, :consumer=NAME)";
    if (!text.starts_with(kGpioPrefix))
        return "not a GPIO port" + std::string(kSyntax);
    if (!printable(text))
        return "a GPIO port is written in printable characters without spaces" + std::string(kSyntax);
    const std::vector<std::string> parts = split(text.substr(kGpioPrefix.size()), ':');
    GpioSpec spec;
    // Index of the part holding the lines. "gpio:A,B,C" has its comma in part 0 and names no chip;
    // "gpio:gpiochip0:17,27,22" has it in part 1, after the chip.
    std::size_t lines = parts[0].find(',') != std::string::npos ? 0 : 1;
    if (lines == 1) {
        if (parts.size() < 2 || parts[1].find(',') == std::string::npos)
            return "three lines are wanted, for D0, D1 and D2, separated by commas" + std::string(kSyntax);
        if (parts[0].empty())
            return "the chip's name is empty" + std::string(kSyntax);
        spec.chip = parts[0];
    }
    spec.lines = split(parts[lines], ',');
    if (spec.lines.size() != 3)
        return "three lines are wanted, for D0, D1 and D2, not " + std::to_string(spec.lines.size()) + std::string(kSyntax);
    for (const std::string& line : spec.lines) {
        if (line.empty())
            return "a line is missing between the commas" + std::string(kSyntax);
        // The kernel's size includes the terminating zero, hence >= here and one less in the
        // message.
        if (line.size() >= GPIO_MAX_NAME_SIZE)
            return "the line name \"" + line + "\" is longer than a GPIO line's name can be (" +
                   std::to_string(GPIO_MAX_NAME_SIZE - 1) + " characters)";
        if (!spec.chip && isLineOffset(line))
            return "line " + line + " is an offset, which needs its chip: gpio:CHIP:" + parts[lines];
    }
    for (std::size_t i = 0; i < spec.lines.size(); ++i)
        for (std::size_t j = i + 1; j < spec.lines.size(); ++j)
            if (spec.lines[i] == spec.lines[j])
                return "line " + spec.lines[i] + " is given twice: D0, D1 and D2 need three different lines";
    // Options start right after the lines. A trailing colon makes an empty option, which is
    // refused as unknown; a repeated consumer= replaces the earlier one.
    for (std::size_t i = lines + 1; i < parts.size(); ++i) {
        const std::string& option = parts[i];
        if (option == "active-low")
            spec.activeLow = true;
        else if (option.starts_with("consumer=") && option.size() > 9) {
            // "consumer=" is 9 characters long, and the test above wants more than that, so an
            // empty name ends up as an unknown option.
            spec.consumer = option.substr(9);
            if (spec.consumer.size() >= GPIO_MAX_NAME_SIZE)
                return "the consumer name \"" + spec.consumer + "\" is longer than " +
                       std::to_string(GPIO_MAX_NAME_SIZE - 1) + " characters";
        } else
            return "unknown GPIO option \"" + option + "\" (active-low or consumer=NAME)";
    }
    return spec;
}

}  // namespace korvan
