// The kernel's GPIO character device (/dev/gpiochipN, the v2 line uAPI of linux/gpio.h), as
// far as the gpio backend and doctor need it: finding the chip and the three lines of a
// spec, and what the kernel says about each line (its name, who holds it, active-low).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "port/GpioSpec.h"
#include "port/ParallelPort.h"

namespace korvan {

// An open chip node; closed with the object.
class GpioChip final {
public:
    static std::variant<GpioChip, PortError> open(const std::string& path);
    GpioChip(GpioChip&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)), name_(std::move(other.name_)),
                                          label_(std::move(other.label_)), lines_(other.lines_)
    {
        other.fd_ = -1;
    }
    GpioChip& operator=(GpioChip&&) = delete;
    GpioChip(const GpioChip&) = delete;
    ~GpioChip();

    struct Line {
        unsigned offset = 0;
        std::string name;      // empty when the chip names none
        std::string consumer;  // who holds it, when used
        bool used = false;
        bool activeLow = false;
        bool output = false;
    };
    std::optional<Line> line(unsigned offset) const;
    // The offset of the line of that name on this chip.
    std::optional<unsigned> find(const std::string& name) const;

    int descriptor() const { return fd_; }
    const std::string& path() const { return path_; }
    const std::string& name() const { return name_; }    // gpiochip0
    const std::string& label() const { return label_; }  // the driver's label, pinctrl-bcm2711
    unsigned lines() const { return lines_; }

private:
    GpioChip(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

    int fd_;
    std::string path_;
    std::string name_;
    std::string label_;
    unsigned lines_ = 0;
};

// Every /dev/gpiochipN, in order.
std::vector<std::string> gpioChipPaths();

// The chip of a spec and the offsets of its three lines, D0 first.
struct GpioLines {
    std::string chipPath;
    std::string chipName;
    std::array<unsigned, 3> offsets{};
};

// Finds the spec's chip (by name, path, number or label) and lines (by offset or name).
std::variant<GpioLines, PortError> findGpioLines(const GpioSpec& spec);

}  // namespace korvan
