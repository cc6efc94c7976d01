/*
 * Turns a spec's chip and line names into a chip path and three distinct line offsets.
 * findGpioLines first settles on one open chip, either the one the spec names or the first that
 * has the spec's first line, and then resolves all three lines on it. GpioChip owns the descriptor
 * that the kernel queries go through. The result holds only paths, names and offsets, so the chip
 * is closed again on return.
 */
#include "port/GpioChip.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <glob.h>
#include <linux/gpio.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace korvan {

namespace {

// Stops at GPIO_MAX_NAME_SIZE, so a field filled to the end without a NUL is not overrun.
std::string text(const char* field) { return std::string(field, strnlen(field, GPIO_MAX_NAME_SIZE)); }

std::string chipPathOf(const std::string& chip)
{
    if (chip.starts_with("/"))
        return chip;
    if (isLineOffset(chip))
        return "/dev/gpiochip" + chip;
    return "/dev/" + chip;
}

std::string list(const std::vector<std::string>& items)
{
    std::string joined;
    for (const auto& item : items)
        joined += (joined.empty() ? "" : ", ") + item;
    return joined.empty() ? "none" : joined;
}

std::variant<GpioChip, PortError> openChip(const std::string& chip)
{
    const std::string path = chipPathOf(chip);
    auto opened = GpioChip::open(path);
    // Only a bare name whose node does not exist goes on to the label search. This is recognised
    // by the ENOENT text in the message from GpioChip::open, so that message must keep its
    // strerror part.
    if (std::holds_alternative<GpioChip>(opened) || chip.find('/') != std::string::npos ||
        std::get<PortError>(opened).message.find(std::strerror(ENOENT)) == std::string::npos)
        return opened;
    // Not a node's name: perhaps the label its driver gave the chip.
    std::vector<std::string> names;
    for (const auto& candidate : gpioChipPaths()) {
        auto other = GpioChip::open(candidate);
        if (auto* found = std::get_if<GpioChip>(&other)) {
            if (found->label() == chip)
                return other;
            names.push_back(found->name() + " (" + found->label() + ")");
        }
    }
    // Lists just the chips that could be opened, each with its label, so the operator can pick a
    // valid one.
    return PortError{"no GPIO chip " + chip + " (the chips here: " + list(names) + ")"};
}

}  // namespace

std::variant<GpioChip, PortError> GpioChip::open(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return PortError{"cannot open the GPIO chip " + path + ": " + std::strerror(errno)};
    // Takes ownership of fd at once, so the failed ioctl below closes it too.
    GpioChip chip(fd, path);
    gpiochip_info info{};
    if (::ioctl(fd, GPIO_GET_CHIPINFO_IOCTL, &info) != 0)
        return PortError{path + " is not a GPIO chip: " + std::strerror(errno)};
    chip.name_ = text(info.name);
    chip.label_ = text(info.label);
    chip.lines_ = info.lines;
    return chip;
}

GpioChip::~GpioChip()
{
    // A moved-from chip holds -1, so each descriptor is closed once.
    if (fd_ >= 0)
        ::close(fd_);
}

std::optional<GpioChip::Line> GpioChip::line(unsigned offset) const
{
    // Zeroed because the v2 interface refuses requests with nonzero padding.
    gpio_v2_line_info info{};
    info.offset = offset;
    if (::ioctl(fd_, GPIO_V2_GET_LINEINFO_IOCTL, &info) != 0)
        return std::nullopt;
    return Line{offset,
                text(info.name),
                text(info.consumer),
                (info.flags & GPIO_V2_LINE_FLAG_USED) != 0,
                (info.flags & GPIO_V2_LINE_FLAG_ACTIVE_LOW) != 0,
                (info.flags & GPIO_V2_LINE_FLAG_OUTPUT) != 0};
}

// Asks the kernel line by line and stops at the first match, so the lowest offset wins when a name
// occurs twice. A line whose query fails is skipped.
std::optional<unsigned> GpioChip::find(const std::string& name) const
{
    for (unsigned offset = 0; offset < lines_; ++offset)
        if (const auto info = line(offset); info && info->name == name)
            return offset;
    return std::nullopt;
}

std::vector<std::string> gpioChipPaths()
{
    std::vector<std::string> paths;
    glob_t found{};
    if (glob("/dev/gpiochip[0-9]*", 0, nullptr, &found) == 0)
        for (std::size_t i = 0; i < found.gl_pathc; ++i)
            paths.push_back(found.gl_pathv[i]);
    globfree(&found);
    // Shorter paths first gives numeric order: gpiochip2 comes before gpiochip10, which plain
    // string order would reverse.
    std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return paths;
}

std::variant<GpioLines, PortError> findGpioLines(const GpioSpec& spec)
{
    GpioLines found;
    std::optional<GpioChip> chip;
    if (spec.chip) {
        auto opened = openChip(*spec.chip);
        if (auto* error = std::get_if<PortError>(&opened))
            return *error;
        // Filled with emplace because GpioChip's move assignment is deleted.
        chip.emplace(std::move(std::get<GpioChip>(opened)));
    } else {
        // The chip that has the first name; the other two must be on it too.
        std::vector<std::string> refused;
        for (const auto& path : gpioChipPaths()) {
            auto opened = GpioChip::open(path);
            if (auto* error = std::get_if<PortError>(&opened)) {
                // Kept for the final message only: a chip that cannot be opened does not stop the
                // search.
                refused.push_back(error->message);
                continue;
            }
            if (std::get<GpioChip>(opened).find(spec.lines[0])) {
                chip.emplace(std::move(std::get<GpioChip>(opened)));
                break;
            }
        }
        if (!chip)
            return PortError{"no GPIO chip has a line named " + spec.lines[0] +
                             (refused.empty() ? "" : " (of those that could be opened; " + list(refused) + ")")};
    }
    found.chipPath = chip->path();
    found.chipName = chip->name();
    for (std::size_t i = 0; i < spec.lines.size(); ++i) {
        const std::string& line = spec.lines[i];
        std::optional<unsigned> offset;
        // A number is taken as an offset before any name is tried. On a chip with 54 lines, 53
        // passes and 54 is refused; offsets from find are in range already.
        if (isLineOffset(line)) {
            offset = static_cast<unsigned>(std::stoul(line));
            if (*offset >= chip->lines())
                return PortError{chip->name() + " has no line " + line + " (its lines are 0 to " +
                                 std::to_string(chip->lines() - 1) + ")"};
        } else if (!(offset = chip->find(line)))
            return PortError{chip->name() + " has no line named " + line};
        found.offsets[i] = *offset;
    }
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = i + 1; j < 3; ++j)
            if (found.offsets[i] == found.offsets[j])
                return PortError{spec.lines[i] + " and " + spec.lines[j] + " are the same line (" +
                                 std::to_string(found.offsets[i]) + ") of " + chip->name()};
    return found;
}

}  // namespace korvan
