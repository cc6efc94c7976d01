/*
 * Feeds hand-made pulse trains to the Receiver and checks the commands and rejections it reports.
 * decode() turns held times into absolute write times, collects both kinds of report as text and
 * closes the record; frame() builds the nominal train for a device, which the tests stretch,
 * shorten or join. The rejection table looks at the first rejection only, so others may follow it.
 */
#include "port/Receiver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvan {
namespace {

// A pulse train as (value, held for us) steps; the last value is held until the end.
struct Step {
    int value;
    std::int64_t us;
};

struct Outcome {
    std::vector<std::string> commands;
    std::vector<std::string> rejections;
};

Outcome decode(const std::vector<Step>& steps)
{
    Outcome outcome;
    Receiver receiver({[&](const DecodedCommand& c) {
                           outcome.commands.push_back(std::to_string(c.timeUs) + " device " + std::to_string(c.device) +
                                                      (c.on ? " on" : " off"));
                       },
                       [&](const Rejection& r) { outcome.rejections.push_back(r.message); },
                       {}});
    std::int64_t t = 0;
    for (const Step& s : steps) {
        // Each value is written at the start of its hold, so a width is the distance between two
        // writes. A closing 0 held for 0 us shares its time with the next frame's first write.
        receiver.write(t, static_cast<std::uint8_t>(s.value));
        t += s.us;
    }
    // Gets the end of the last hold; a frame still open then is reported as a rejection.
    receiver.finish(t);
    return outcome;
}

// The nominal frame of the device with its command, each width changed by the step's entry
// in `late` (us), if any.
std::vector<Step> frame(int device, int command, std::vector<std::int64_t> late = {})
{
    std::vector<Step> steps{{1, 50000}};
    // The units pulses (2) come first and then the tens (3), and the tens are not limited to nine:
    // device 9999 gives 9 units and 999 tens pulses.
    for (int i = 0; i < device % 10; ++i)
        steps.insert(steps.end(), {{0, 1000}, {2, 1000}});
    for (int i = 0; i < device / 10; ++i)
        steps.insert(steps.end(), {{0, 1000}, {3, 1000}});
    steps.insert(steps.end(), {{0, 40000}, {command, 50000}, {0, 0}});
    // Entries are matched by position, 0 being the start pulse and 1 the first gap, so {0, 0,
    // -201} makes the first count pulse 799 us wide. Entries past the last step are ignored.
    for (std::size_t i = 0; i < late.size() && i < steps.size(); ++i)
        steps[i].us += late[i];
    return steps;
}

TEST(Receiver, DecodesNominalFramesBackToBack)
{
    auto steps = frame(0, 4);
    for (int device : {7, 23, 9999}) {
        auto next = frame(device, device == 23 ? 5 : 4);
        steps.insert(steps.end(), next.begin(), next.end());
    }
    const Outcome o = decode(steps);
    EXPECT_TRUE(o.rejections.empty()) << o.rejections.front();
    // A command carries the time its frame began. Device 0 takes 50000 + 40000 + 50000 = 140000
    // us; device 7 adds seven times 2000 us of gap and pulse, so the frame after it begins at
    // 294000.
    EXPECT_EQ(o.commands, (std::vector<std::string>{"0 device 0 on", "140000 device 7 on", "294000 device 23 off",
                                                    "444000 device 9999 on"}));
}

TEST(Receiver, TakesACommandEndingDirectlyInTheNextStart)
{
    auto steps = frame(1, 4);
    steps.pop_back();  // the 4 goes straight to the next 1
    auto next = frame(2, 5);
    steps.insert(steps.end(), next.begin(), next.end());
    const Outcome o = decode(steps);
    EXPECT_TRUE(o.rejections.empty());
    EXPECT_EQ(o.commands.size(), 2u);
}

struct BadCase {
    const char* name;
    std::vector<Step> steps;
    const char* rejection;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class ReceiverRejects : public ::testing::TestWithParam<BadCase> {};

TEST_P(ReceiverRejects, TheFrame)
{
    const Outcome o = decode(GetParam().steps);
    EXPECT_TRUE(o.commands.empty()) << o.commands.front();
    ASSERT_FALSE(o.rejections.empty());
    EXPECT_NE(o.rejections.front().find(GetParam().rejection), std::string::npos) << o.rejections.front();
}

// ShortStart is 50000 - 5001 = 44999 us, 1 us below the accepted range. Device 0 has no count
// pulses, so there entry 1 of late is the end-of-frame gap and entry 2 the command.
INSTANTIATE_TEST_SUITE_P(
    Receiver, ReceiverRejects,
    ::testing::Values(
        BadCase{"ShortStart", frame(3, 4, {-5001}), "start pulse of 44999 us, accepted 45000..55000 us"},
        BadCase{"LongStart", frame(3, 4, {5001}), "start pulse of 55001 us"},
        BadCase{"LongCountGap", frame(3, 4, {0, 501}), "count gap of 1501 us"},
        BadCase{"ShortUnitsPulse", frame(3, 4, {0, 0, -201}), "units pulse of 799 us"},
        BadCase{"LongTensPulse", frame(10, 4, {0, 0, 501}), "tens pulse of 1501 us"},
        BadCase{"ShortEndOfFrame", frame(0, 4, {0, -10001}), "end of frame of 29999 us"},
        BadCase{"LongEndOfFrame", frame(0, 4, {0, 20001}), "end of frame of 60001 us"},
        BadCase{"LongCommand", frame(0, 5, {0, 0, 5001}), "command pulse of 55001 us"},
        BadCase{"UnitsAfterTens", {{1, 50000}, {0, 1000}, {3, 1000}, {0, 1000}, {2, 1000}, {0, 40000}, {4, 50000}, {0, 0}},
                "units pulse after a tens pulse"},
        BadCase{"TenUnits", [] {
                    // Built by hand, since frame() takes device % 10 and so cannot make a tenth
                    // units pulse.
                    std::vector<Step> s{{1, 50000}};
                    for (int i = 0; i < 10; ++i)
                        s.insert(s.end(), {{0, 1000}, {2, 1000}});
                    s.insert(s.end(), {{0, 40000}, {4, 50000}, {0, 0}});
                    return s;
                }(),
                "more than 9 units pulses"},
        BadCase{"CountWithoutStart", {{0, 1000}, {2, 1000}, {0, 40000}, {4, 50000}, {0, 0}}, "value 2 without a start pulse"},
        BadCase{"StrayValue", {{1, 50000}, {0, 1000}, {6, 1000}, {0, 0}}, "value 6 inside a device frame"},
        BadCase{"PulseNotEndedByZero", {{1, 50000}, {2, 1000}, {0, 0}}, "start pulse followed by 2"},
        BadCase{"RecordEndsInsideAFrame", {{1, 50000}, {0, 40000}}, "the record ends inside a device frame"},
        BadCase{"TimeGoesBack", {{1, 50000}, {0, -60000}, {4, 50000}, {0, 0}}, "time goes back"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Receiver, ARejectedFrameDoesNotSpoilTheNext)
{
    // The start pulse lasts 110000 us; the rest of that frame must pass without a second
    // rejection.
    auto steps = frame(5, 4, {60000});
    auto next = frame(6, 5);
    steps.insert(steps.end(), next.begin(), next.end());
    const Outcome o = decode(steps);
    EXPECT_EQ(o.rejections.size(), 1u);
    ASSERT_EQ(o.commands.size(), 1u);
    EXPECT_NE(o.commands[0].find("device 6 off"), std::string::npos);
}

TEST(Receiver, RepeatedValuesChangeNothing)
{
    // The second 1, at 25020, does not restart the pulse: it runs from 20 to 50020, a full 50000
    // us, and the command is stamped 20.
    const Outcome o = decode({{0, 10}, {0, 10}, {1, 25000}, {1, 25000}, {0, 40000}, {4, 50000}, {0, 5}, {0, 0}});
    EXPECT_TRUE(o.rejections.empty());
    EXPECT_EQ(o.commands, (std::vector<std::string>{"20 device 0 on"}));
}

}  // namespace
}  // namespace korvan
