/*
 * Checks on the virtual clock that the speaker observer gets each real change of tone, stamped in
 * microseconds.
 */
#include "platform/speaker.h"

#include <utility>
#include <vector>

#include "platform_fixture.h"

namespace korvan {
namespace {

using SpeakerTest = PlatformTest;

TEST_F(SpeakerTest, ObserverHearsEveryChangeWithItsTime) {
    std::vector<std::pair<std::int64_t, int>> heard;
    setSpeakerObserver([&](std::int64_t t, int hz) { heard.emplace_back(t, hz); });
    sound(1000);
    EXPECT_EQ(speakerTone(), 1000);
    delay(100);
    sound(1000);  // no change
    nosound();
    EXPECT_EQ(speakerTone(), 0);
    // The observer holds a reference to heard, so it is removed before that vector goes away.
    setSpeakerObserver(nullptr);
    EXPECT_EQ(heard, (std::vector<std::pair<std::int64_t, int>>{{0, 1000}, {100'000, 0}}));
}

}  // namespace
}  // namespace korvan
