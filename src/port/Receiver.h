// The receiver model: decodes the data lines as the external receiver does. It sees every
// change of the lines with its time, counts the pulses of a device frame and acts on the
// command pulse when that pulse ends. Shared by the `sim` backend and `korvan decode`.
//
// Acceptance windows (what the receiver takes for each level; nominal width in brackets):
//   start pulse, value 1            45 ms .. 55 ms   [50 ms]
//   gap before a count pulse, 0     0.8 ms .. 1.5 ms [1 ms]
//   count pulse, value 2 or 3       0.8 ms .. 1.5 ms [1 ms]
//   end of frame, 0                 30 ms .. 60 ms   [40 ms]
//   command pulse, value 4 or 5     45 ms .. 55 ms   [50 ms]
//   after the command, 0            any time, also none (the next start may follow at once)
// The sender's waits end on deadlines and can only run late, so the windows allow more
// lateness than earliness. A 0 between 1.5 ms and 30 ms is neither a count gap nor an end of
// frame. Units pulses come before tens pulses, at most 9 of them; the device number is
// 10 x tens + units and at most 32767. Writes that repeat the value on the lines change
// nothing. Anything else is rejected: the receiver drops the frame and ignores the lines up
// to the next start pulse.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace korvan {

// Each level the receiver measures, with its nominal width.
enum class PulseKind { start, countGap, units, tens, endOfFrame, command };
constexpr int kPulseKinds = 6;
std::int64_t nominalWidthUs(PulseKind kind);
const char* pulseKindName(PulseKind kind);

struct AcceptanceWindow {
    std::int64_t minUs;
    std::int64_t maxUs;
};
AcceptanceWindow acceptanceWindow(PulseKind kind);

struct DecodedCommand {
    std::int64_t timeUs;  // when the frame's start pulse began
    int device;
    bool on;
};

struct Rejection {
    std::int64_t timeUs;  // when the receiver noticed
    std::string message;
};

class Receiver {
public:
    struct Sink {
        std::function<void(const DecodedCommand&)> command;
        std::function<void(const Rejection&)> rejection;
        std::function<void(PulseKind, std::int64_t widthUs)> pulse;  // may be empty
    };

    explicit Receiver(Sink sink);

    // The lines were written with value at timeUs.
    void write(std::int64_t timeUs, std::uint8_t value);
    // The end of the record at timeUs: rejects a frame that never finished.
    void finish(std::int64_t timeUs);

private:
    enum class State { idle, start, gap, count, command, resync };

    void change(std::int64_t timeUs, std::uint8_t value, std::int64_t widthUs);
    void fromIdle(std::int64_t timeUs, std::uint8_t value);
    bool accept(PulseKind kind, std::int64_t widthUs, std::int64_t timeUs);
    void reject(std::int64_t timeUs, const std::string& message);

    Sink sink_;
    State state_ = State::idle;
    std::uint8_t level_ = 0;
    std::int64_t since_ = 0;
    std::int64_t frameStart_ = 0;
    int units_ = 0;
    int tens_ = 0;
    std::uint8_t command_ = 0;
};

}  // namespace korvan
