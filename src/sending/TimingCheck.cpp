#include "sending/TimingCheck.h"

#include <vector>

#include "port/Receiver.h"

namespace korvan {

namespace {

enum class Bound { shortest, longest };

// The receiver's verdict on the writes with every level as short (or as long) as its
// bounds allow. The windows are intervals, so when both extremes pass, every timing in
// between passes too.
std::optional<std::string> judge(std::span<const TimedWrite> writes, int device, bool on, Bound bound)
{
    std::vector<DecodedCommand> commands;
    std::optional<std::string> rejection;
    Receiver receiver({[&](const DecodedCommand& c) { commands.push_back(c); },
                       [&](const Rejection& r) {
                           if (!rejection)
                               rejection = r.message;
                       },
                       {}});
    std::int64_t t = 0;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        if (i > 0) {
            const TimedWrite& from = writes[i - 1];
            const TimedWrite& to = writes[i];
            t += bound == Bound::shortest ? to.beforeUs - from.afterUs : to.afterUs - from.beforeUs;
        }
        receiver.write(t, writes[i].value);
    }
    receiver.finish(t);
    if (rejection)
        return rejection;
    if (commands.size() != 1 || commands.front().device != device || commands.front().on != on)
        return "the receiver would not take it for device " + std::to_string(device) + (on ? " on" : " off");
    return std::nullopt;
}

}  // namespace

std::optional<std::string> timingFault(std::span<const TimedWrite> writes, int device, bool on)
{
    if (auto fault = judge(writes, device, on, Bound::longest))
        return fault;
    return judge(writes, device, on, Bound::shortest);
}

}  // namespace korvan
