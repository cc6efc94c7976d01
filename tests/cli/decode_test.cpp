#include <gtest/gtest.h>

#include "run_fixture.h"

namespace korvan {
namespace {

using DecodeTest = KorvanRun;

TEST_F(DecodeTest, StatsMeasureEveryKindOfPulseAgainstItsNominalWidth)
{
    ASSERT_EQ(korvan("send 23 on --port none --trace t.txt --virtual-clock").status, 0);
    const Outcome decode = korvan("decode --stats t.txt");
    EXPECT_EQ(decode.status, 0) << decode.out;
    for (const char* row : {"start pulse          1    50000       +0       +0       +0       +0",
                            "count gap            5     1000       +0       +0       +0       +0",
                            "units pulse          3     1000       +0",
                            "tens pulse           2     1000       +0",
                            "end of frame         1    40000       +0",
                            "command pulse        1    50000       +0",
                            "all                 13        0       +0       +0       +0       +0"})
        EXPECT_NE(decode.out.find(row), std::string::npos) << row << "\n" << decode.out;
}

TEST_F(DecodeTest, AStretchedPulseIsReportedWithItsTimeAndStatus1)
{
    std::ofstream(path("t.txt")) << "# korvan port trace 1\n1000 1\n51000 0\n52000 2\n54000 0\n94000 4\n144000 0\n";
    const Outcome decode = korvan("decode --stats t.txt");
    EXPECT_EQ(decode.status, 1);
    EXPECT_NE(decode.out.find("0.054000 rejected: units pulse of 2000 us, accepted 800..1500 us"), std::string::npos)
        << decode.out;
    EXPECT_EQ(decode.out.find("device"), std::string::npos);
}

TEST_F(DecodeTest, AnUnreadableOrForeignFileIsStatus2)
{
    EXPECT_EQ(korvan("decode missing.txt").status, 2);
    std::ofstream(path("notes.txt")) << "hello\n";
    const Outcome decode = korvan("decode notes.txt");
    EXPECT_EQ(decode.status, 2);
    EXPECT_NE(decode.err.find("neither a korvan port trace nor a Value Change Dump"), std::string::npos);
    EXPECT_EQ(korvan("decode").status, 2);
}

}  // namespace
}  // namespace korvan
