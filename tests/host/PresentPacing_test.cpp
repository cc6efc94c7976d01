#include <gtest/gtest.h>

#include "host/sdl/PresentPacing.h"

namespace korvan {
namespace {

using Verdict = PresentPacing::Verdict;
constexpr std::uint64_t kInterval = 17;

// A program whose first screen is up (generation 1, shown at 1000 ms) and that has polled.
struct PresentPacingShownTest : testing::Test {
    PresentPacing pacing{kInterval, 900, 0};
    void SetUp() override
    {
        ASSERT_EQ(pacing.decide(1000, {1, 1, true}), Verdict::present);
        pacing.presented(1000, 1);
    }
};

TEST_F(PresentPacingShownTest, AChangeOfTheProgramsOwnWaitsForTheNextFrame)
{
    EXPECT_EQ(pacing.decide(1005, {2, 2, true}), Verdict::wait);
    EXPECT_EQ(pacing.timeoutMs(1005, {2, 2, true}), 12u);
    EXPECT_EQ(pacing.decide(1017, {2, 2, true}), Verdict::present);
    EXPECT_EQ(pacing.timeoutMs(1005, {1, 1, true}), std::nullopt) << "nothing new: nothing due";
}

TEST_F(PresentPacingShownTest, AnAnswerToInputIsShownAsSoonAsTheProgramRests)
{
    pacing.inputArrived(1003);
    // Drawn, but the program has not come to rest since: half drawn, held back.
    EXPECT_EQ(pacing.decide(1004, {2, 1, true}), Verdict::awaitRest);
    EXPECT_EQ(pacing.timeoutMs(1004, {2, 1, true}), kInterval);
    // At rest, a frame ahead of the paced slot.
    EXPECT_EQ(pacing.decide(1005, {3, 3, true}), Verdict::present);
    pacing.presented(1005, 3);
    // The next answer too, though the last picture is only a millisecond old.
    pacing.inputArrived(1006);
    EXPECT_EQ(pacing.decide(1006, {4, 4, true}), Verdict::present);
}

TEST_F(PresentPacingShownTest, AnAnswerThatNeverRestsIsHeldBackOneFrameAtMost)
{
    pacing.inputArrived(1003);
    EXPECT_EQ(pacing.decide(1004, {2, 1, true}), Verdict::awaitRest);
    EXPECT_EQ(pacing.decide(1020, {2, 1, true}), Verdict::awaitRest);
    EXPECT_EQ(pacing.timeoutMs(1020, {2, 1, true}), 1u);
    EXPECT_EQ(pacing.decide(1021, {2, 1, true}), Verdict::present);
    pacing.presented(1021, 2);
    // Held anew from the next change on, not from the first hold.
    EXPECT_EQ(pacing.decide(1022, {3, 2, true}), Verdict::awaitRest);
    EXPECT_EQ(pacing.timeoutMs(1022, {3, 2, true}), kInterval);
}

TEST_F(PresentPacingShownTest, InputAQuarterOfASecondAgoIsPacedAgain)
{
    pacing.inputArrived(1003);
    EXPECT_EQ(pacing.decide(1003 + PresentPacing::kAnswerMs - 1, {2, 2, true}), Verdict::present);
    pacing.presented(1252, 2);
    EXPECT_EQ(pacing.decide(1253, {3, 3, true}), Verdict::wait);
    EXPECT_EQ(pacing.decide(1253, {3, 2, true}), Verdict::wait) << "no hold once the answer is over";
    EXPECT_EQ(pacing.timeoutMs(1253, {3, 2, true}), 16u);
}

TEST(PresentPacingTest, TheFirstPictureWaitsForTheProgramsFirstPoll)
{
    PresentPacing pacing{kInterval, 1000, 0};
    EXPECT_EQ(pacing.decide(1010, {3, 0, false}), Verdict::wait);
    EXPECT_EQ(pacing.timeoutMs(1010, {3, 0, false}), PresentPacing::kFirstPictureWaitMs - 10);
    EXPECT_EQ(pacing.decide(1020, {4, 4, true}), Verdict::present);
    EXPECT_FALSE(pacing.presentedOnce());
    pacing.presented(1021, 4);
    EXPECT_TRUE(pacing.presentedOnce());
}

TEST(PresentPacingTest, AProgramThatDoesNotPollIsShownAnyway)
{
    PresentPacing pacing{kInterval, 1000, 0};
    EXPECT_EQ(pacing.decide(1199, {3, 0, false}), Verdict::wait);
    EXPECT_EQ(pacing.timeoutMs(1200, {3, 0, false}), 0u);
    EXPECT_EQ(pacing.decide(1200, {3, 0, false}), Verdict::present);
}

}  // namespace
}  // namespace korvan
