#include "korvan/protocol.h"

#include <atomic>
#include <memory>

#include "korvan/AuditLog.h"
#include "korvan/Guardian.h"
#include "korvan/signals.h"
#include "platform/clock.h"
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

// Holds at least this long sleep until kSpinTailUs before their end and spin the rest: a
// sleep may wake a few milliseconds late, a spin does not.
constexpr std::int64_t kSleepAboveUs = 20000;
constexpr std::int64_t kSpinTailUs = 10000;
// On the real clock the sender spins on the clock itself: the platform's precise wait
// sleeps through most of a 1 ms step and, on a busy machine, wakes too late now and then.
// A thread that spins too long meets the real-time throttling (port/RealTime.h), so within
// each second at most kSpinBudgetUs are spun (then the rest of that second uses the
// platform's wait): even when the kernel's throttling period straddles two of these
// seconds it sees less than its 950 ms. Only count trains of over 450 ms get there.
constexpr std::int64_t kSpinWindowUs = 1000000;
constexpr std::int64_t kSpinBudgetUs = 450000;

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
        // traces do after the write (a trace's own write(2)) then delays no deadline.
        lastUs_ = clock().nowUs();
        failure_ = port->write(value);
        if (SenderState* state = senderState(); state && !failure_)
            state->wrote(value, lastUs_);
    }

    void hold(std::int64_t us)
    {
        if (failure_)
            return;
        const std::int64_t deadline = lastUs_ + us;
        if (us >= kSleepAboveUs)
            clock().sleepUntilUs(deadline - kSpinTailUs);
        preciseUntil(deadline);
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
    void preciseUntil(std::int64_t deadline)
    {
        std::int64_t now = clock().nowUs();
        if (now - windowStartUs_ >= kSpinWindowUs) {
            windowStartUs_ = now;
            spunUs_ = 0;
        }
        if (!spin_ || spunUs_ >= kSpinBudgetUs) {
            clock().preciseUntilUs(deadline);
            return;
        }
        const std::int64_t start = now;
        while (now < deadline)
            now = clock().nowUs();
        spunUs_ += now - start;
    }

    std::optional<PortError> failure_;
    std::int64_t lastUs_ = 0;
    const bool spin_ = dynamic_cast<RealClock*>(&clock()) != nullptr;
    std::int64_t windowStartUs_ = clock().nowUs();
    std::int64_t spunUs_ = 0;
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

// One sequence: the port taken for exactly its length (its lock and claim), real-time help
// on the real clock, the signal handler told, every command logged, the lines left at 0
// before the port is given back. A port that cannot be taken (busy for longer than the
// settings allow) sends nothing; the body still runs, without writing, so the command is
// logged as not sent.
template <class Body>
std::optional<PortError> sequence(Body body)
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
        if (realClock)
            realTime = std::make_unique<RealTimeSection>();
        Writer w;
        body(w);
        failure = w.finish();
    }
    if (guarded)
        guarded->endSequence();
    port->end();
    return failure;
}

void sendOne(Writer& w, int device, Command command, const std::string& origin)
{
    if (SenderState* state = senderState())
        state->command(device, command == Command::On, origin);
    frame(w, device);
    commandPulse(w, command);
    auditLog().record(device, command == Command::On, origin, w.failure());
}

}  // namespace

void setPort(ParallelPort* port) { installed.store(port); }

ParallelPort* currentPort() { return installed.load(); }

std::optional<PortError> resetPort()
{
    return sequence([](Writer& w) { w.put(kIdle); });
}

int out(int a)
{
    int pulses = 0;
    sequence([&](Writer& w) { pulses = frame(w, a); });
    return pulses;
}

std::optional<PortError> sendDevice(int device, Command command, const std::string& origin)
{
    return sequence([&](Writer& w) { sendOne(w, device, command, origin); });
}

std::optional<PortError> sendAll(Command command, const std::string& origin)
{
    return sequence([&](Writer& w) {
        for (int alleq = 0; alleq < 20 && !w.failure(); ++alleq)
            sendOne(w, alleq, command, origin);
    });
}

std::optional<PortError> sendDevices(std::span<const std::int16_t> devices, Command command,
                                     const std::string& origin)
{
    return sequence([&](Writer& w) {
        for (std::size_t i = 0; i < devices.size() && !w.failure(); ++i)
            sendOne(w, devices[i], command, origin);
    });
}

}  // namespace korvan
