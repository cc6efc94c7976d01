/*
 * Feeds button presses and releases with explicit times to ButtonEvents and watches the shared
 * pointer state. A press shows for at least 50 ms; an earlier release is held back until applyDue
 * is called with a late enough time.
 */
#include <gtest/gtest.h>

#include "host/sdl/ButtonEvents.h"
#include "host_fixture.h"
#include "platform/pointer.h"

namespace korvan {
namespace {

using ButtonEventsTest = HostTest;

bool leftDown() { return pointerState().buttons & 1; }

TEST_F(ButtonEventsTest, AQuickClickStaysDownLongEnoughToBeSeen)
{
    ButtonEvents events;
    events.add(0, true, 1000);
    events.add(0, false, 1001);
    EXPECT_TRUE(leftDown());
    EXPECT_EQ(events.nextDueMs(), 1050u);
    events.applyDue(1049);
    EXPECT_TRUE(leftDown());
    events.applyDue(1050);
    EXPECT_FALSE(leftDown());
    EXPECT_FALSE(events.nextDueMs());
}

TEST_F(ButtonEventsTest, ALongPressIsReleasedAtOnce)
{
    ButtonEvents events;
    events.add(1, true, 0);
    events.add(1, false, 300);
    // 300 ms is past the minimum, so add applies the release itself and nothing is left due.
    EXPECT_EQ(pointerState().buttons, 0);
    EXPECT_FALSE(events.nextDueMs());
}

TEST_F(ButtonEventsTest, AFastDoubleClickKeepsItsOrder)
{
    ButtonEvents events;
    events.add(0, true, 0);
    events.add(0, false, 10);
    // The first release is due at 50. The second press goes in right after it, also at 50, so its
    // own release is due at 100.
    events.add(0, true, 20);  // waits behind the held-back release
    events.add(0, false, 30);
    EXPECT_TRUE(leftDown());
    events.applyDue(50);
    EXPECT_TRUE(leftDown());  // released and pressed again at 50
    events.applyDue(99);
    EXPECT_TRUE(leftDown());
    events.applyDue(100);
    EXPECT_FALSE(leftDown());
}

}  // namespace
}  // namespace korvan
