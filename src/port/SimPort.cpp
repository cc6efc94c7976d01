/*
 * Stamps each written byte with the current clock time and feeds it to a Receiver, whose callbacks
 * run inside write(), update the device map and send the reports. Rejected pulses are only
 * reported; write() itself returns no error.
 */
#include "port/SimPort.h"

#include <cstdio>

#include "platform/clock.h"

namespace korvan {

namespace {

void toStderr(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

}  // namespace

SimPort::SimPort(Report report)
    : report_(report ? std::move(report) : Report(toStderr)),
      receiver_(Receiver::Sink{
          [this](const DecodedCommand& c) {
              devices_[c.device] = c.on;
              report_("device " + std::to_string(c.device) + (c.on ? " on" : " off"));
          },
          [this](const Rejection& r) { report_("receiver: " + r.message); },
          {}})
{
}

std::optional<PortError> SimPort::write(std::uint8_t value)
{
    receiver_.write(clock().nowUs(), value);
    return std::nullopt;
}

std::optional<bool> SimPort::deviceOn(int device) const
{
    // Empty means that no command for this device was decoded, which is not the same as off.
    const auto it = devices_.find(device);
    if (it == devices_.end())
        return std::nullopt;
    return it->second;
}

}  // namespace korvan
