#include "sending/protocol.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <memory>
#include <numeric>
#include <vector>

#include "store/AuditLog.h"
#include "sending/Guardian.h"
#include "sending/HoldTimer.h"
#include "sending/TimingCheck.h"
#include "sending/signals.h"
#include "platform/clock.h"
#include "port/Receiver.h"
#include "port/RealTime.h"

namespace korvan {

namespace {

// The line values (see port/ParallelPort.h) and how long each is held.
constexpr std::uint8_t kIdle = 0;
constexpr std::uint8_t kStart = 1;
constexpr std::uint8_t kUnits = 2;
constexpr std::uint8_t kTens = 3;
constexpr std::int64_t kStartUs = 50000;
constexpr std::int64_t kCountStepUs = 1000;
constexpr std::int64_t kEndOfFrameUs = 40000;
constexpr std::int64_t kCommandUs = 50000;
// Before the second try of a disturbed command the lines stay 0 for longer than any 0 the
// receiver takes inside a frame, so whatever it made of the first try, it starts afresh.
const std::int64_t kRetryQuietUs = acceptanceWindow(PulseKind::endOfFrame).maxUs + kEndOfFrameUs;
constexpr int kMaxDevice = std::numeric_limits<std::int16_t>::max();

std::atomic<ParallelPort*> installed{nullptr};

// The writes of one sequence. Every wait ends on a deadline counted from the time of the
// previous write, so lateness does not add up along the train, and no pulse is cut short
// to make up for a late one. After a failed write the rest of the sequence neither writes
// nor waits.
class Writer {
public:
    // A writer made with a failure writes nothing (the sequence could not take the port).
    explicit Writer(std::optional<PortError> failure = std::nullopt) : failure_(std::move(failure)) {}

    void put(std::uint8_t value)
    {
        if (failure_)
            return;
        ParallelPort* port = currentPort();
        if (!port) {
            failure_ = PortError{"no port is installed"};
            return;
        }
        // The time of the write as the clock saw it just before: what the backend and its
        // traces do after the write (a trace's own write(2)) then delays no deadline. The
        // reading after it bounds the change for the timing check.
        lastUs_ = clock().nowUs();
        failure_ = port->write(value);
        writes_.push_back({value, lastUs_, clock().nowUs()});
        if (SenderState* state = senderState(); state && !failure_)
            state->wrote(value, lastUs_);
    }

    // A new command of so many count pulses: its writes are kept for the timing check, in
    // room made beforehand so that nothing is allocated between writes.
    void startCommand(int countPulses)
    {
        writes_.clear();
        writes_.reserve(static_cast<std::size_t>(4 + 2 * countPulses));
    }
    const std::vector<TimedWrite>& writes() const { return writes_; }

    void hold(std::int64_t us)
    {
        if (failure_)
            return;
        holds_.hold(lastUs_, us);
    }

    const std::optional<PortError>& failure() const { return failure_; }

    // Ends the sequence: the lines at 0 even after a failure, if the port still takes it.
    std::optional<PortError> finish()
    {
        if (failure_)
            if (ParallelPort* port = currentPort())
                port->write(kIdle);
        return failure_;
    }

private:
    // Made before the first write: the sequence's times are the wall clock's.
    OnWallClock onWallClock_;
    std::optional<PortError> failure_;
    std::int64_t lastUs_ = 0;
    std::vector<TimedWrite> writes_;
    HoldTimer holds_{clock(), dynamic_cast<RealClock*>(&clock()) != nullptr};
};

int frame(Writer& w, int a)
{
    w.put(kStart);
    w.hold(kStartUs);
    w.put(kIdle);
    int ic1 = 0;
    for (; ic1 < a % 10; ++ic1) {
        w.hold(kCountStepUs);
        w.put(kUnits);
        w.hold(kCountStepUs);
        w.put(kIdle);
    }
    int ic2 = 0;
    for (; ic2 < a / 10; ++ic2) {
        w.hold(kCountStepUs);
        w.put(kTens);
        w.hold(kCountStepUs);
        w.put(kIdle);
    }
    w.hold(kEndOfFrameUs);
    return ic1 + ic2;
}

void commandPulse(Writer& w, Command command)
{
    w.put(static_cast<std::uint8_t>(command));
    w.hold(kCommandUs);
    w.put(kIdle);
}

// Whether a sequence's writes are timed: a single write has no pulse to keep exact, so it
// goes without the real-time set-up (the memory lock alone takes milliseconds, and the
// console's first sequence runs while its window is coming up).
enum class Timing { pulses, singleWrite };

// One sequence: the port taken for exactly its length (its lock and claim), real-time help
// on the real clock for pulses, the signal handler told, every command logged, the lines
// left at 0 before the port is given back. A port that cannot be taken (busy for longer
// than the settings allow) sends nothing; the body still runs, without writing, so the
// command is logged as not sent.
template <class Body>
std::optional<PortError> sequence(Body body, Timing timing = Timing::pulses)
{
    ParallelPort* port = currentPort();
    if (!port)
        return PortError{"no port is installed"};
    if (auto refused = port->begin()) {
        Writer w(*refused);
        body(w);
        return refused;
    }
    // The scope ends after the port is given back: a stop signal held during the sequence
    // takes effect only then, so a stopped sender holds no port.
    SequenceScope scope;
    SenderState* guarded = senderState();
    const bool realClock = dynamic_cast<RealClock*>(&clock()) != nullptr;
    if (guarded)
        guarded->beginSequence(realClock);
    std::optional<PortError> failure;
    {
        std::unique_ptr<RealTimeSection> realTime;
        if (realClock && timing == Timing::pulses)
            realTime = std::make_unique<RealTimeSection>();
        Writer w;
        // The last holder did not end its sequence: whatever level it left on the lines is
        // ended by a 0 longer than any the receiver takes inside a frame, so that nothing of
        // it joins this sequence's first pulse.
        if (timing == Timing::pulses && port->lastStateUnknown()) {
            w.put(kIdle);
            w.hold(kRetryQuietUs);
        }
        body(w);
        failure = w.finish();
    }
    if (guarded)
        guarded->endSequence();
    port->end();
    return failure;
}

int countPulses(int device) { return device > 0 ? device % 10 + device / 10 : 0; }

// One try of a command; what fell out of the receiver's windows, if anything. A failed
// write is the Writer's to tell.
std::optional<std::string> tryOnce(Writer& w, int device, Command command)
{
    w.startCommand(countPulses(device));
    frame(w, device);
    commandPulse(w, command);
    if (w.failure())
        return std::nullopt;
    return timingFault(w.writes(), device, command == Command::On);
}

CommandResult transmit(Writer& w, int device, Command command)
{
    using Outcome = CommandResult::Outcome;
    if (device < 0 || device > kMaxDevice)
        return {device, Outcome::skipped, "not a device number (devices are 0 to 32767)"};
    const std::optional<std::string> first = tryOnce(w, device, command);
    std::optional<std::string> second;
    if (first && !w.failure()) {
        if (SenderState* state = senderState())
            state->newTry(true);
        w.hold(kRetryQuietUs);
        second = tryOnce(w, device, command);
    }
    if (w.failure())
        return {device, Outcome::failed, w.failure()->message};
    if (second)
        return {device, Outcome::failed, "timing disturbed (" + *first + "; on the second try: " + *second + ")", 2};
    const ParallelPort* port = currentPort();
    if (!port->reachesEquipment())
        return {device, Outcome::simulated, {}, first ? 2 : 1};
    return {device, first ? Outcome::sentOnSecondTry : Outcome::sent, {}, first ? 2 : 1};
}

// The commands in order, each audited as soon as it is done; after a failed write the rest
// are not sent. When the sequence could not take the port at all, every command failed for
// that reason.
std::vector<CommandResult> sendEach(Writer& w, std::span<const int> devices, Command command,
                                    const std::string& origin)
{
    std::vector<CommandResult> results;
    results.reserve(devices.size());
    const ParallelPort* port = currentPort();
    const std::string backend = port ? port->name() : std::string();
    const std::optional<PortError> refused = w.failure();
    SenderState* state = senderState();
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const int device = devices[i];
        if (state)
            state->inHand(i);
        if (refused)
            results.push_back({device, CommandResult::Outcome::failed, refused->message});
        else if (w.failure())
            results.push_back({device, CommandResult::Outcome::skipped, "the port failed at an earlier command"});
        else
            results.push_back(transmit(w, device, command));
        AuditLog& log = auditLog();
        if (state)
            state->recording(log.size());
        log.append(auditRecordNow(device, command == Command::On, origin, backend, results.back().words()));
        if (state)
            state->recorded();
    }
    return results;
}

SendResult sendSequence(std::span<const int> devices, Command command, const std::string& origin)
{
    SendResult result;
    // Told before the port is taken: whatever ends the sender from here on, its guardian
    // writes the records it could not.
    SenderState* state = senderState();
    if (state)
        state->askFor(devices, command == Command::On, origin);
    result.portFailure = sequence([&](Writer& w) { result.commands = sendEach(w, devices, command, origin); });
    if (state)
        state->allRecorded();
    return result;
}

}  // namespace

void setPort(ParallelPort* port) { installed.store(port); }

ParallelPort* currentPort() { return installed.load(); }

std::optional<PortError> resetPort()
{
    return sequence([](Writer& w) { w.put(kIdle); }, Timing::singleWrite);
}

int out(int a)
{
    int pulses = 0;
    sequence([&](Writer& w) { pulses = frame(w, a); });
    return pulses;
}

std::string CommandResult::words() const
{
    switch (outcome) {
    case Outcome::sent:
        return std::string(kOutcomeSent);
    case Outcome::sentOnSecondTry:
        return std::string(kOutcomeSentOnSecondTry);
    case Outcome::simulated:
        return std::string(kOutcomeSimulated);
    case Outcome::failed:
        return std::string(kOutcomeFailedPrefix) + why;
    case Outcome::skipped:
        break;
    }
    return std::string(kOutcomeSkippedPrefix) + why;
}

bool SendResult::delivered() const
{
    return !portFailure && std::none_of(commands.begin(), commands.end(), [](const CommandResult& c) {
        return c.outcome == CommandResult::Outcome::failed;
    });
}

SendResult sendDevice(int device, Command command, const std::string& origin)
{
    const int devices[] = {device};
    return sendSequence(devices, command, origin);
}

SendResult sendAll(Command command, const std::string& origin)
{
    std::array<int, 20> devices{};
    std::iota(devices.begin(), devices.end(), 0);
    return sendSequence(devices, command, origin);
}

SendResult sendDevices(std::span<const std::int16_t> devices, Command command, const std::string& origin)
{
    const std::vector<int> numbers(devices.begin(), devices.end());
    return sendSequence(numbers, command, origin);
}

}  // namespace korvan
