// Devices as the command line names them: by number, or by the name [devices] of the
// settings gives them ("Pump 1", in any case), and shown with their names beside the numbers.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace korvan::cli {

using DeviceNames = std::map<int, std::string>;

struct NamedDevice {
    std::optional<int> device;
    std::string error;  // when there is no device: why, with the nearest names
};

// A word of digits (with a leading '-' or not) is a device number, from `lowest` (0; a
// group may hold negative numbers to remove) to 32767; any other word is a name, matched
// without regard to case, an exact match first. A name no device has, or more than one
// has, is refused.
NamedDevice namedDevice(const std::string& word, const DeviceNames& names, int lowest = 0);

// "7 (Pump 1)", or "7" for a device without a name.
std::string deviceLabel(int device, const DeviceNames& names);

}  // namespace korvan::cli
