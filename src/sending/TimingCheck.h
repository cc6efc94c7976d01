// The sender's judgement of its own timing. The sender cannot see when the lines really
// changed, only the clock just before and just after each write: the change happened
// somewhere in between. A command counts as carried in time only if the receiver model
// (port/Receiver.h, the one definition of its acceptance windows) takes its writes for
// exactly that command however the changes fell within those bounds. Any trace of the
// writes records times inside the bounds, so what passes here also decodes from the trace.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace korvan {

struct TimedWrite {
    std::uint8_t value;
    std::int64_t beforeUs;  // the clock read just before the write
    std::int64_t afterUs;   // and just after it returned
};

// Nothing when the receiver takes the writes (one device frame and its command pulse) for
// device `device` switched on or off, whichever way each level fell within its bounds;
// otherwise what fell out of the receiver's windows, in the receiver's words.
std::optional<std::string> timingFault(std::span<const TimedWrite> writes, int device, bool on);

}  // namespace korvan
