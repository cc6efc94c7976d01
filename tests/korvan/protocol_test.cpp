#include "korvan/protocol.h"

#include <gtest/gtest.h>

#include "protocol_fixture.h"

namespace korvan {
namespace {

// The trace of one device frame and its command, from the timing table: start 1 for 50 ms;
// for each count pulse 0 for 1 ms, then 2 (units) or 3 (tens) for 1 ms; 0 for 40 ms; the
// command for 50 ms; 0.
std::vector<Write> nominalTrace(std::int64_t t, int units, int tens, int command)
{
    std::vector<Write> trace{{t, 1}};
    t += 50000;
    // Units go out before tens: 3 units and 2 tens give the pulses 2, 2, 2, 3, 3. Each count adds
    // two writes and 2000 us.
    for (int i = 0; i < units + tens; ++i) {
        trace.push_back({t, 0});
        t += 1000;
        trace.push_back({t, i < units ? 2 : 3});
        t += 1000;
    }
    // This 0 ends the last count pulse, or the start pulse itself when there are no counts, as for
    // device 0.
    trace.push_back({t, 0});
    t += 40000;
    trace.push_back({t, command});
    t += 50000;
    trace.push_back({t, 0});
    return trace;
}

// The expected counts are written out by hand, so the table does not repeat the arithmetic under
// test.
struct FrameCase {
    const char* name;
    int device;
    int units;
    int tens;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// FrameCase.
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class DeviceFrame : public ProtocolTest, public ::testing::WithParamInterface<std::tuple<FrameCase, Command>> {};

TEST_P(DeviceFrame, FollowsTheTimingTable)
{
    const auto [c, command] = GetParam();
    clock_.advanceTo(1234);
    EXPECT_EQ(sendDevice(c.device, command, "panel"), std::nullopt);
    EXPECT_EQ(port_.writes, nominalTrace(1234, c.units, c.tens, static_cast<int>(command)));
    EXPECT_EQ(clock_.nowUs(), 1234 + 140000 + 2000 * (c.units + c.tens));
}

constexpr FrameCase kFrames[] = {
    {"Device0", 0, 0, 0},      {"Device7", 7, 7, 0},      {"Device9", 9, 9, 0},
    {"Device10", 10, 0, 1},    {"Device23", 23, 3, 2},    {"Device123", 123, 3, 12},
    {"Device9999", 9999, 9, 999}, {"NegativeIsDevice0", -5, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Protocol, DeviceFrame,
                         ::testing::Combine(::testing::ValuesIn(kFrames), ::testing::Values(Command::On, Command::Off)),
                         [](const auto& info) {
                             // Gives names such as Device23On. GoogleTest requires them to be
                             // unique and made of letters, digits and underscores.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Command::On ? "On" : "Off");
                         });

TEST_F(ProtocolTest, OutReturnsTheCountPulsesAndEndsAfterTheEndOfFrame)
{
    // The result is units plus tens: 3 + 2 = 5 for 23, and 9 + 999 = 1008 for 9999. A negative
    // number yields no counts.
    EXPECT_EQ(out(23), 5);
    EXPECT_EQ(out(-5), 0);
    EXPECT_EQ(out(9999), 1008);
    EXPECT_EQ(port_.writes.back().value, 0);
    // The clock has already passed the 40 ms gap, so a command written now would come at its
    // proper time.
    EXPECT_EQ(clock_.nowUs() - port_.writes.back().timeUs, 40000);
}

TEST_F(ProtocolTest, SelectAllSendsDevices0To19WithNothingBetweenFrames)
{
    EXPECT_EQ(sendAll(Command::Off, "all"), std::nullopt);
    std::vector<Write> expected;
    std::int64_t t = 0;
    for (int device = 0; device < 20; ++device) {
        const auto frame = nominalTrace(t, device % 10, device / 10, 5);
        expected.insert(expected.end(), frame.begin(), frame.end());
        t = frame.back().timeUs;
    }
    EXPECT_EQ(port_.writes, expected);
    EXPECT_EQ(clock_.nowUs(), 20 * 140000 + 100 * 2000);
    ASSERT_EQ(auditLines().size(), 20u);
    EXPECT_NE(auditLines()[19].find("device 19 off (all) sent"), std::string::npos);
}

TEST_F(ProtocolTest, AListOfDevicesGoesOutInItsOrder)
{
    const std::int16_t devices[] = {12, 3, 12};
    EXPECT_EQ(sendDevices(devices, Command::On, "group lab"), std::nullopt);
    std::vector<Write> expected;
    std::int64_t t = 0;
    for (int device : devices) {
        const auto frame = nominalTrace(t, device % 10, device / 10, 4);
        expected.insert(expected.end(), frame.begin(), frame.end());
        t = frame.back().timeUs;
    }
    EXPECT_EQ(port_.writes, expected);
    const auto log = auditLines();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_NE(log[1].find("device 3 on (group lab) sent"), std::string::npos);
}

TEST_F(ProtocolTest, AFailedWriteEndsTheSequenceAtZeroAndIsReported)
{
    port_.failAt = 9;  // inside device 2's frame of "Select all"
    const auto error = sendAll(Command::On, "all");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "the cable came off");
    EXPECT_EQ(port_.attempts, 11u) << "no write after the failure but the closing 0";
    EXPECT_EQ(port_.writes.back().value, 0);
    const auto log = auditLines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[1].find("device 1 on (all) failed: the cable came off"), std::string::npos);
}

TEST_F(ProtocolTest, NoPortIsAFailureNotASuccess)
{
    setPort(nullptr);
    EXPECT_TRUE(sendDevice(7, Command::On, "command line"));
    EXPECT_TRUE(resetPort());
}

TEST_F(ProtocolTest, ResetWritesZeroOnce)
{
    EXPECT_EQ(resetPort(), std::nullopt);
    EXPECT_EQ(port_.writes, (std::vector<Write>{{0, 0}}));
}

}  // namespace
}  // namespace korvan
