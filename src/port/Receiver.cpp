/*
 * Decodes timed writes to the data lines with a state machine. write() measures how long the
 * previous level lasted and passes that width with the new value to change(), which judges the
 * level that has just ended by the current state. accept() checks the width against the window
 * table, and a failed check leads through reject() to resync. A command therefore comes out only
 * when the lines leave the command pulse. Widths are differences between calls, so the times must
 * all come from one clock.
 */
#include "port/Receiver.h"

#include <string>

namespace korvan {

namespace {

constexpr int kMaxUnits = 9;
constexpr int kMaxDevice = 32767;

struct KindInfo {
    const char* name;
    std::int64_t nominalUs;
    AcceptanceWindow window;
};

// Indexed by the enum's value, so the rows must stay in the order of PulseKind. Both window limits
// are accepted: a 1500 us gap passes, 1501 us does not.
constexpr KindInfo kKinds[kPulseKinds] = {
    {"start pulse", 50000, {45000, 55000}},
    {"count gap", 1000, {800, 1500}},
    {"units pulse", 1000, {800, 1500}},
    {"tens pulse", 1000, {800, 1500}},
    {"end of frame", 40000, {30000, 60000}},
    {"command pulse", 50000, {45000, 55000}},
};

const KindInfo& info(PulseKind kind) { return kKinds[static_cast<int>(kind)]; }

std::string us(std::int64_t t) { return std::to_string(t) + " us"; }

}  // namespace

std::int64_t nominalWidthUs(PulseKind kind) { return info(kind).nominalUs; }
const char* pulseKindName(PulseKind kind) { return info(kind).name; }
AcceptanceWindow acceptanceWindow(PulseKind kind) { return info(kind).window; }

Receiver::Receiver(Sink sink) : sink_(std::move(sink)) {}

void Receiver::write(std::int64_t timeUs, std::uint8_t value)
{
    // The new level and time are still adopted, so later widths count from here. A 1 written by
    // this very call does not start a frame; that takes another change to 1.
    if (timeUs < since_) {
        reject(timeUs, "time goes back from " + us(since_) + " to " + us(timeUs));
        state_ = State::resync;
        level_ = value;
        since_ = timeUs;
        return;
    }
    // Returns before since_ moves, so a level's width runs from its first write: 1 at 0, 1 again
    // at 20000 and 0 at 50000 give one pulse of 50000 us.
    if (value == level_)
        return;
    const std::int64_t width = timeUs - since_;
    level_ = value;
    since_ = timeUs;
    change(timeUs, value, width);
}

void Receiver::finish(std::int64_t timeUs)
{
    // A command pulse that has not ended counts as an unfinished frame and yields no command. In
    // resync the fault has already been reported, so only lines left at another value than 0 are
    // worth a message.
    if (state_ != State::idle && state_ != State::resync)
        reject(timeUs, "the record ends inside a device frame");
    else if (level_ != 0)
        reject(timeUs, "the record ends with the lines at " + std::to_string(level_) + ", not 0");
    state_ = State::idle;
}

bool Receiver::accept(PulseKind kind, std::int64_t widthUs, std::int64_t timeUs)
{
    const AcceptanceWindow w = acceptanceWindow(kind);
    if (widthUs < w.minUs || widthUs > w.maxUs) {
        reject(timeUs, std::string(pulseKindName(kind)) + " of " + us(widthUs) + ", accepted " +
                           std::to_string(w.minUs) + ".." + std::to_string(w.maxUs) + " us");
        return false;
    }
    // The pulse sink hears a level as soon as its width fits, before the checks on the value that
    // follows, so it may hear pulses of a frame that is then rejected.
    if (sink_.pulse)
        sink_.pulse(kind, widthUs);
    return true;
}

void Receiver::reject(std::int64_t timeUs, const std::string& message)
{
    if (sink_.rejection)
        sink_.rejection(Rejection{timeUs, message});
}

void Receiver::fromIdle(std::int64_t timeUs, std::uint8_t value)
{
    if (value == 0) {
        state_ = State::idle;
    } else if (value == 1) {
        // The counts are cleared here, at the start of a frame, so nothing a rejected frame
        // counted can leak into the next.
        state_ = State::start;
        frameStart_ = timeUs;
        units_ = 0;
        tens_ = 0;
    } else {
        reject(timeUs, "value " + std::to_string(value) + " without a start pulse");
        state_ = State::resync;
    }
}

// The state describes the level that ended, value the one that begins. Cases return when the
// change was handled and break when the frame was rejected.
void Receiver::change(std::int64_t timeUs, std::uint8_t value, std::int64_t widthUs)
{
    switch (state_) {
    case State::idle:
        fromIdle(timeUs, value);
        return;
    // Silent for everything but a 1, so one fault in a frame gives one message, not one for each
    // remaining pulse.
    case State::resync:
        if (value == 1)
            fromIdle(timeUs, value);
        return;
    case State::start:
        if (!accept(PulseKind::start, widthUs, timeUs))
            break;
        if (value != 0) {
            reject(timeUs, "start pulse followed by " + std::to_string(value) + ", not 0");
            break;
        }
        state_ = State::gap;
        return;
    case State::count:
        // The pulse was counted when it began, and units cannot follow tens, so any tens counted
        // mean that this was a tens pulse.
        if (!accept(tens_ > 0 ? PulseKind::tens : PulseKind::units, widthUs, timeUs))
            break;
        if (value != 0) {
            reject(timeUs, "count pulse followed by " + std::to_string(value) + ", not 0");
            break;
        }
        state_ = State::gap;
        return;
    // The value that ends the gap picks its window: 1000 us is right before a 2 or 3 but too short
    // before a 4 or 5.
    case State::gap:
        if (value == 2 || value == 3) {
            if (!accept(PulseKind::countGap, widthUs, timeUs))
                break;
            if (value == 2 && tens_ > 0) {
                reject(timeUs, "units pulse after a tens pulse");
                break;
            }
            if (value == 2 && units_ == kMaxUnits) {
                reject(timeUs, "more than 9 units pulses");
                break;
            }
            // Tests the number as it would be with this pulse: 3275 tens and 7 units may go on to
            // 32767, but with 8 units the result would be 32768 and is refused.
            if (value == 3 && 10 * (tens_ + 1) + units_ > kMaxDevice) {
                reject(timeUs, "device number beyond " + std::to_string(kMaxDevice));
                break;
            }
            (value == 2 ? units_ : tens_) += 1;
            state_ = State::count;
            return;
        }
        if (value == 4 || value == 5) {
            if (!accept(PulseKind::endOfFrame, widthUs, timeUs))
                break;
            // Kept because the value is gone from the lines once the pulse's width is known. No
            // count pulse is required: a frame without any addresses device 0.
            command_ = value;
            state_ = State::command;
            return;
        }
        reject(timeUs, "value " + std::to_string(value) + " inside a device frame");
        break;
    case State::command: {
        if (!accept(PulseKind::command, widthUs, timeUs))
            break;
        // Seven units and two tens give device 27, switched on by a 4 and off by a 5. The command
        // stands even if fromIdle() then rejects the value that follows.
        if (sink_.command)
            sink_.command(DecodedCommand{frameStart_, 10 * tens_ + units_, command_ == 4});
        fromIdle(timeUs, value);
        return;
    }
    }
    // The frame was rejected: the rest of it is ignored up to the next start pulse.
    if (value == 1)
        fromIdle(timeUs, value);
    else
        state_ = State::resync;
}

}  // namespace korvan
