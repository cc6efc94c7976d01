/*
 * Compares the exact writes the sender makes on a recording port, level by level and to the
 * microsecond, with traces worked out from the timing table. A test may first arm port_ with a
 * fault or advance clock_, then it sends, and afterwards it checks port_.writes, the returned
 * SendResult and the audit log, which must agree on what happened to each command. The tests of
 * disturbed timing also play the recorded writes into a Receiver, to show what a listener on the
 * lines would have made of them.
 */
#include "sending/protocol.h"

#include <gtest/gtest.h>

#include "port/ExclusivePort.h"
#include "port/Receiver.h"
#include "port/TracedPort.h"
#include "protocol_fixture.h"

namespace korvan {
namespace {

// The trace of one device frame and its command, from the timing table: start 1 for 50 ms;
// for each count pulse 0 for 1 ms, then 2 (units) or 3 (tens) for 1 ms; 0 for 40 ms; the
// command for 50 ms; 0.
std::vector<Write> nominalTrace(std::int64_t t, int units, int tens, int command)
{
    // A frame has 4 + 2 * (units + tens) writes and lasts 140000 + 2000 * (units + tens) us.
    // Device 23, with 3 units and 2 tens, gives 14 writes over 150000 us.
    std::vector<Write> trace{{t, 1}};
    t += 50000;
    for (int i = 0; i < units + tens; ++i) {
        trace.push_back({t, 0});
        t += 1000;
        // The units pulses come first: for 3 units and 2 tens the levels are 2, 2, 2, 3, 3.
        trace.push_back({t, i < units ? 2 : 3});
        t += 1000;
    }
    trace.push_back({t, 0});
    t += 40000;
    trace.push_back({t, command});
    t += 50000;
    // The closing 0 carries the time at which the frame ends. Tests that send several devices take
    // it as the start time of the next frame.
    trace.push_back({t, 0});
    return trace;
}

// The pulse counts are spelled out beside the device number instead of being computed from it, so
// a wrong split in the sender cannot be repeated by the expectation.
struct FrameCase {
    const char* name;
    int device;
    int units;
    int tens;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class DeviceFrame : public ProtocolTest, public ::testing::WithParamInterface<std::tuple<FrameCase, Command>> {};

TEST_P(DeviceFrame, FollowsTheTimingTable)
{
    const auto [c, command] = GetParam();
    // Starting away from zero shows that the frame is timed from the moment of sending and not
    // from the clock's origin.
    clock_.advanceTo(1234);
    const SendResult result = sendDevice(c.device, command, "panel");
    EXPECT_TRUE(result.delivered());
    ASSERT_EQ(result.commands.size(), 1u);
    EXPECT_EQ(result.commands[0].words(), "sent");
    EXPECT_EQ(result.commands[0].tries, 1);
    // The numeric value of a Command is the level written for it: 4 for on, 5 for off.
    EXPECT_EQ(port_.writes, nominalTrace(1234, c.units, c.tens, static_cast<int>(command)));
    // The call returns at the moment of the closing 0: 50 ms start, 40 ms end of frame and 50 ms
    // command, plus 2 ms for each count pulse.
    EXPECT_EQ(clock_.nowUs(), 1234 + 140000 + 2000 * (c.units + c.tens));
}

// The tens are not cut to one digit: there is no hundreds pulse, so device 123 takes 12 tens and 3
// units, and device 9999 takes 999 tens and 9 units.
constexpr FrameCase kFrames[] = {
    {"Device0", 0, 0, 0},      {"Device7", 7, 7, 0},      {"Device9", 9, 9, 0},
    {"Device10", 10, 0, 1},    {"Device23", 23, 3, 2},    {"Device123", 123, 3, 12},
    {"Device9999", 9999, 9, 999},
};

// Every frame is run with both commands, which makes 14 tests.
INSTANTIATE_TEST_SUITE_P(Protocol, DeviceFrame,
                         ::testing::Combine(::testing::ValuesIn(kFrames), ::testing::Values(Command::On, Command::Off)),
                         [](const auto& info) {
                             // GoogleTest needs a distinct name for each case, made of letters,
                             // digits and underscores, such as Device23On.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Command::On ? "On" : "Off");
                         });

// out sends the frame without a command and returns the number of pulses, not the device: 23 gives
// 3 + 2 = 5 and 9999 gives 9 + 999 = 1008. A negative number counts as no pulses. It returns only
// when the 40 ms of the end of frame have passed, so that a command could follow at once.
TEST_F(ProtocolTest, OutReturnsTheCountPulsesAndEndsAfterTheEndOfFrame)
{
    EXPECT_EQ(out(23), 5);
    EXPECT_EQ(out(-5), 0);
    EXPECT_EQ(out(9999), 1008);
    EXPECT_EQ(port_.writes.back().value, 0);
    EXPECT_EQ(clock_.nowUs() - port_.writes.back().timeUs, 40000);
}

// Each frame starts at the very microsecond at which the one before it ends, so the expected trace
// holds a 0 and a 1 with the same time at every seam.
TEST_F(ProtocolTest, SelectAllSendsDevices0To19WithNothingBetweenFrames)
{
    EXPECT_TRUE(sendAll(Command::Off, "all").delivered());
    std::vector<Write> expected;
    std::int64_t t = 0;
    for (int device = 0; device < 20; ++device) {
        const auto frame = nominalTrace(t, device % 10, device / 10, 5);
        expected.insert(expected.end(), frame.begin(), frame.end());
        t = frame.back().timeUs;
    }
    EXPECT_EQ(port_.writes, expected);
    // Units 0 to 9 occur twice, which makes 90 pulses, and devices 10 to 19 add one tens pulse
    // each: 100 pulses in all, and 3000000 us.
    EXPECT_EQ(clock_.nowUs(), 20 * 140000 + 100 * 2000);
    const auto log = audited();
    ASSERT_EQ(log.size(), 20u);
    EXPECT_EQ(log[19], "19 off (all) sent");
}

// The list is neither sorted nor stripped of duplicates: device 12 is sent twice, with device 3
// between.
TEST_F(ProtocolTest, AListOfDevicesGoesOutInItsOrder)
{
    const std::int16_t devices[] = {12, 3, 12};
    EXPECT_TRUE(sendDevices(devices, Command::On, "group lab").delivered());
    std::vector<Write> expected;
    std::int64_t t = 0;
    for (int device : devices) {
        const auto frame = nominalTrace(t, device % 10, device / 10, 4);
        expected.insert(expected.end(), frame.begin(), frame.end());
        t = frame.back().timeUs;
    }
    EXPECT_EQ(port_.writes, expected);
    EXPECT_EQ(audited(), (std::vector<std::string>{"12 on (group lab) sent", "3 on (group lab) sent",
                                                   "12 on (group lab) sent"}));
}

// Writes are counted from 0 here. Device 0 takes writes 0 to 3 and device 1 writes 4 to 9, so the
// failing write is the tenth attempt and the closing 0 the eleventh. The command under way is
// reported as failed and those after it as skipped, each with its own line in the log.
TEST_F(ProtocolTest, AFailedWriteEndsTheSequenceAtZeroAndIsReported)
{
    port_.failAt = 9;  // the 0 that ends device 1's command pulse in "Select all"
    const SendResult result = sendAll(Command::On, "all");
    EXPECT_FALSE(result.delivered());
    ASSERT_TRUE(result.portFailure);
    EXPECT_EQ(result.portFailure->message, "the cable came off");
    EXPECT_EQ(port_.attempts, 11u) << "no write after the failure but the closing 0";
    EXPECT_EQ(port_.writes.back().value, 0);
    ASSERT_EQ(result.commands.size(), 20u) << "every command asked for is accounted for";
    EXPECT_EQ(result.commands[1].words(), "failed: the cable came off");
    EXPECT_EQ(result.commands[19].words(), "skipped: the port failed at an earlier command");
    const auto log = audited();
    ASSERT_EQ(log.size(), 20u);
    EXPECT_EQ(log[0], "0 on (all) sent");
    EXPECT_EQ(log[1], "1 on (all) failed: the cable came off");
    EXPECT_EQ(log[2], "2 on (all) skipped: the port failed at an earlier command");
}

// When the port cannot be taken nothing is attempted, not even a closing 0. Unlike a failure in
// mid-sequence, every command is then failed with the same reason and none is called skipped.
TEST_F(ProtocolTest, APortThatCannotBeTakenFailsEveryCommandForThatReason)
{
    port_.busy = PortError{"the port is in use by another sender (pid 42) for 30 s (port_wait): not sent"};
    const std::int16_t devices[] = {12, 3};
    const SendResult result = sendDevices(devices, Command::On, "group lab");
    EXPECT_FALSE(result.delivered());
    EXPECT_EQ(port_.attempts, 0u);
    EXPECT_EQ(audited(), (std::vector<std::string>{
                             "12 on (group lab) failed: the port is in use by another sender (pid 42) for 30 s (port_wait): not sent",
                             "3 on (group lab) failed: the port is in use by another sender (pid 42) for 30 s (port_wait): not sent"}));
}

TEST_F(ProtocolTest, NoPortIsAFailureNotASuccess)
{
    setPort(nullptr);
    EXPECT_FALSE(sendDevice(7, Command::On, "command line").delivered());
    // resetPort returns an error or nothing, so a true value here means that it failed.
    EXPECT_TRUE(resetPort());
}

// A skipped number does not spoil the result: delivered stays true as long as the real devices
// went out. The expected trace holds device 5 alone and starts at time 0, so the skipped -3 before
// it took no time on the port.
TEST_F(ProtocolTest, NumbersThatAreNoDeviceAreSkippedNotSentAsDevice0)
{
    const std::int16_t devices[] = {-3, 5, -32768};
    const SendResult result = sendDevices(devices, Command::Off, "group lab");
    EXPECT_TRUE(result.delivered()) << "the devices of the group went out";
    EXPECT_EQ(port_.writes, nominalTrace(0, 5, 0, 5));
    EXPECT_EQ(audited(), (std::vector<std::string>{
                             "-3 off (group lab) skipped: not a device number (devices are 0 to 32767)",
                             "5 off (group lab) sent",
                             "-32768 off (group lab) skipped: not a device number (devices are 0 to 32767)"}));
    // 40000 lies above the last device number, 32767, and is skipped just as a negative one is.
    EXPECT_EQ(sendDevice(40000, Command::On, "mqtt x").commands[0].outcome, CommandResult::Outcome::skipped);
}

// A simulated send still counts as delivered; only the wording, in the result and in the log,
// tells it from a real one.
TEST_F(ProtocolTest, SimulatedBackendsAreNeverSaidToHaveSent)
{
    port_.real = false;
    const SendResult result = sendDevice(7, Command::On, "command line");
    EXPECT_TRUE(result.delivered());
    EXPECT_EQ(result.commands[0].words(), "simulated");
    EXPECT_EQ(audited(), (std::vector<std::string>{"7 on (command line) simulated"}));
}

// The console and the command line never hand the protocol the backend itself: they wrap it
// in the port lock and the traces, which must say what the backend beneath says.
TEST_F(ProtocolTest, ThroughTheLockAndTheTracesARealPortSendsAndASimulatedOneSimulates)
{
    for (const bool real : {true, false}) {
        // The backend is moved into the wrappers, so each round needs a new one, and real has to
        // be set before the move.
        auto backend = std::make_unique<RecordingPort>();
        backend->real = real;
        auto lock = PortLock::openFile(stateHome_ + "/port.lock", "the test port");
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<PortLock>>(lock));
        ExclusivePort port(std::make_unique<TracedPort>(std::move(backend), std::vector<std::unique_ptr<TraceSink>>{}),
                           std::move(std::get<std::unique_ptr<PortLock>>(lock)), PortLock::Wait{});
        setPort(&port);
        const SendResult result = sendDevice(7, Command::On, "panel");
        // The wrapped port dies at the end of this round, so the fixture's port is put back before
        // that; setPort was given only its address.
        setPort(&port_);
        EXPECT_TRUE(result.delivered());
        EXPECT_EQ(result.commands[0].words(), real ? "sent" : "simulated");
    }
}

// Device 7's writes: the start pulse and its end (writes 0 and 1), then a units pulse and
// its end for each count (writes 2 to 15), the command and its end (16 and 17).
constexpr std::size_t kDevice7Writes = 18;

// The levels that follow each other on the port, in the receiver's eyes.
std::vector<std::string> decoded(const std::vector<Write>& writes)
{
    // Commands and rejections go into one list in the order in which the receiver reports them, so
    // a test can check what came first.
    std::vector<std::string> out;
    Receiver receiver({[&](const DecodedCommand& c) { out.push_back("device " + std::to_string(c.device)); },
                       [&](const Rejection& r) { out.push_back("rejected: " + r.message); },
                       {}});
    for (const Write& w : writes)
        receiver.write(w.timeUs, static_cast<std::uint8_t>(w.value));
    return out;
}

// The disturbed first try is still written to its end, which gives 36 writes for two tries of
// device 7. The receiver rejects the first and takes the second, so the command takes effect once.
TEST_F(ProtocolTest, ADisturbedCommandIsSentOnceMoreAfterAQuietGap)
{
    port_.stalls = {{4, 700}};  // the second units pulse comes 700 us late: a gap of 1700 us
    const SendResult result = sendDevice(7, Command::On, "panel");
    EXPECT_TRUE(result.delivered());
    EXPECT_EQ(result.commands[0].words(), "sent on the second try");
    EXPECT_EQ(result.commands[0].tries, 2);
    ASSERT_EQ(port_.writes.size(), 2 * kDevice7Writes);
    // The 0 between the tries must outlast the longest end of frame the receiver accepts, or the
    // new start pulse could be taken as a continuation of the broken frame.
    const std::int64_t quiet = port_.writes[kDevice7Writes].timeUs - port_.writes[kDevice7Writes - 1].timeUs;
    EXPECT_GT(quiet, acceptanceWindow(PulseKind::endOfFrame).maxUs);
    const std::vector<Write> second(port_.writes.begin() + kDevice7Writes, port_.writes.end());
    EXPECT_EQ(second, nominalTrace(second.front().timeUs, 7, 0, 4)) << "the second try is as exact as the first";
    EXPECT_EQ(decoded(port_.writes),
              (std::vector<std::string>{"rejected: count gap of 1700 us, accepted 800..1500 us", "device 7"}));
    EXPECT_EQ(audited(), (std::vector<std::string>{"7 on (panel) sent on the second try"}));
}

TEST_F(ProtocolTest, TwoDisturbedTriesFailWithWhatWasOutOfWindow)
{
    // Only the command's start is late and the closing 0 keeps its planned time, so the pulse
    // shrinks to 50000 - 9000 = 41000 us, below the 45000 us accepted.
    port_.stalls = {{4, 700}, {kDevice7Writes + 16, 9000}};  // the second try's command comes late
    const SendResult result = sendDevice(7, Command::On, "panel");
    EXPECT_FALSE(result.delivered());
    // Disturbed timing is a failure of the command, not of the port, which took every write.
    EXPECT_FALSE(result.portFailure);
    EXPECT_EQ(port_.writes.size(), 2 * kDevice7Writes) << "no third try";
    EXPECT_EQ(port_.writes.back().value, 0);
    const std::string words = "failed: timing disturbed (count gap of 1700 us, accepted 800..1500 us; on the "
                              "second try: command pulse of 41000 us, accepted 45000..55000 us)";
    EXPECT_EQ(result.commands[0].words(), words);
    EXPECT_EQ(audited(), (std::vector<std::string>{"7 on (panel) " + words}));
}

TEST_F(ProtocolTest, InSelectAllEachCommandIsCheckedOnItsOwnAndAFailureStopsNothing)
{
    // Device 3's frame starts with write 18 (devices 0, 1 and 2 take 4, 6 and 8 writes)
    // and takes 10: both of its tries get a start pulse 8 ms too long.
    port_.stalls = {{19, 8000}, {29, 8000}};
    // The first try is written to its end, so the second starts at write 28 and its start pulse
    // ends with write 29.
    const SendResult result = sendAll(Command::Off, "all");
    EXPECT_FALSE(result.delivered());
    ASSERT_EQ(result.commands.size(), 20u);
    // Six characters hold the whole of "sent" but would cut "sent on the second try" to "sent o",
    // so this also proves that the other devices needed one try only.
    for (const CommandResult& c : result.commands)
        EXPECT_EQ(c.words().substr(0, 6), c.device == 3 ? "failed" : "sent") << c.device;
    EXPECT_NE(result.commands[3].words().find("start pulse of 58000 us"), std::string::npos)
        << result.commands[3].words();
    EXPECT_EQ(audited().size(), 20u);
}

// With the last level unknown, the sender first writes 0 and waits longer than any end of frame.
// Without that, a start pulse left standing since time 0 would run into ours and make one of 20 +
// 50 = 70 ms.
TEST_F(ProtocolTest, AfterAHolderThatNeverEndedItsSequenceALongZeroComesFirst)
{
    port_.lastUnknown = true;
    clock_.advanceTo(20000);
    sendDevice(7, Command::On, "panel");
    ASSERT_GE(port_.writes.size(), 2u);
    EXPECT_EQ(port_.writes[0], (Write{20000, 0}));
    EXPECT_EQ(port_.writes[1].value, 1);
    EXPECT_GT(port_.writes[1].timeUs - port_.writes[0].timeUs, acceptanceWindow(PulseKind::endOfFrame).maxUs);
    // The dead holder's start pulse was still on the lines: it never joins ours.
    std::vector<Write> seen{{0, 1}};
    seen.insert(seen.end(), port_.writes.begin(), port_.writes.end());
    const std::vector<std::string> receiver = decoded(seen);
    // The leftover pulse may well be rejected first; what counts is that device 7 is still
    // understood.
    EXPECT_NE(std::find(receiver.begin(), receiver.end(), "device 7"), receiver.end()) << ::testing::PrintToString(receiver);
}

TEST_F(ProtocolTest, ResetWritesZeroOnce)
{
    EXPECT_EQ(resetPort(), std::nullopt);
    EXPECT_EQ(port_.writes, (std::vector<Write>{{0, 0}}));
}

}  // namespace
}  // namespace korvan
