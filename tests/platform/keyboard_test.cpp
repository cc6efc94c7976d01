/*
 * Checks the key buffer behind kbhit and getch: pushed keys come out in order, an extended key
 * takes two places, and polling moves the virtual clock. A getch on an empty buffer keeps polling,
 * so it ends when a key arrives or when a requested end is thrown as ProgramEnd.
 */
#include "platform/keyboard.h"

#include <vector>

#include "platform_fixture.h"

namespace korvan {
namespace {

using KeyboardTest = PlatformTest;

TEST_F(KeyboardTest, ExtendedKeysArriveAsZeroThenScanCode) {
    const struct {
        const char* name;
        std::uint8_t scan;
    } cases[] = {{"Up", SCAN_UP},     {"Down", SCAN_DOWN}, {"Left", SCAN_LEFT}, {"Right", SCAN_RIGHT},
                 {"Home", SCAN_HOME}, {"End", SCAN_END},   {"PgUp", SCAN_PGUP}, {"PgDn", SCAN_PGDN},
                 {"Ins", SCAN_INS},   {"Del", SCAN_DEL},   {"F1", SCAN_F1},     {"F12", SCAN_F12}};
    for (const auto& c : cases) {
        pushExtendedKey(c.scan);
        // The zero tells the caller that a scan code follows; without it SCAN_UP, 72, would read
        // as the letter H.
        EXPECT_EQ(getch(), 0) << c.name;
        EXPECT_EQ(getch(), c.scan) << c.name;
    }
    EXPECT_EQ(SCAN_UP, 72);
    EXPECT_EQ(SCAN_F1, 59);
    EXPECT_EQ(SCAN_DEL, 83);
}

TEST_F(KeyboardTest, KeysWaitInOrderAndKbhitDoesNotConsume) {
    EXPECT_FALSE(kbhit());
    pushKey('a');
    pushKey(KEY_ENTER);
    EXPECT_TRUE(kbhit());
    EXPECT_TRUE(kbhit());
    EXPECT_EQ(getch(), 'a');
    EXPECT_EQ(getch(), 13);
    EXPECT_FALSE(kbhit());
}

TEST_F(KeyboardTest, FullBufferDropsWholeKeys) {
    // The buffer holds 256 places. Half an extended key would leave a lone zero that makes the
    // next key look like a scan code.
    for (int i = 0; i < 255; ++i) pushKey('x');
    pushExtendedKey(SCAN_UP);  // needs two places, one is left: dropped whole
    pushKey('y');              // the last place
    pushKey('z');              // dropped
    for (int i = 0; i < 255; ++i) ASSERT_EQ(getch(), 'x');
    EXPECT_EQ(getch(), 'y');
    EXPECT_FALSE(kbhit());
}

TEST_F(KeyboardTest, GetchWaitsOnTheClockUntilAKeyArrives) {
    bool pushed = false;
    // The observer runs as the clock advances, and the flag keeps it from pushing a second key.
    clock_.setObserver([&](std::int64_t t) {
        if (t >= 50'000 && !pushed) pushKey('k'), pushed = true;
    });
    EXPECT_EQ(getch(), 'k');
    EXPECT_GE(nowUs(), 50'000);
    EXPECT_LT(nowUs(), 52'000);
    // The observer refers to a local variable, while the clock belongs to the fixture and outlives
    // this body.
    clock_.setObserver(nullptr);
}

TEST_F(KeyboardTest, EveryPollCostsVirtualTimeAndHonoursARequestedEnd) {
    const std::int64_t t0 = nowUs();
    kbhit();
    EXPECT_EQ(nowUs() - t0, VirtualClock::kPollCostUs);
    requestEnd(0);
    EXPECT_THROW(kbhit(), ProgramEnd);
    // The request is still pending after the first throw, so getch ends the same way instead of
    // waiting for a key.
    try {
        getch();
        FAIL() << "getch returned";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.status, 0);
    }
}

}  // namespace
}  // namespace korvan
