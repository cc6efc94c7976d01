#include <gtest/gtest.h>

#include "run_fixture.h"

namespace korvan {
namespace {

using DoctorTest = KorvanRun;

TEST_F(DoctorTest, WithoutAPortEveryFailureComesWithItsFix)
{
    if (std::filesystem::exists("/dev/parport0"))
        GTEST_SKIP() << "this machine has a parallel port";
    const Outcome doctor = korvan("doctor");
    EXPECT_EQ(doctor.status, 1);
    for (const char* line : {"FAIL  no /dev/parport* device\n      fix: load the port driver (sudo modprobe parport_pc)",
                             "FAIL  the ppdev module is not loaded\n      fix: sudo modprobe ppdev",
                             "FAIL  libieee1284 cannot open and claim a port:", "korvan --port auto will fall back"})
        EXPECT_NE(doctor.out.find(line), std::string::npos) << line << "\n" << doctor.out;
}

TEST_F(DoctorTest, AnOrdinaryUserIsToldHowToGetRealTimeScheduling)
{
    if (geteuid() != 0 || std::system("command -v setpriv >/dev/null") != 0)
        GTEST_SKIP() << "needs root and setpriv to run as an ordinary user";
    const Outcome doctor =
        shell("setpriv --reuid=65534 --regid=65534 --clear-groups " + std::string(KORVAN_BINARY) + " doctor");
    ASSERT_NE(doctor.status, 127) << doctor.err;
    EXPECT_NE(doctor.out.find("warn  real-time scheduling (SCHED_FIFO) is refused"), std::string::npos) << doctor.out;
    EXPECT_NE(doctor.out.find("rtprio 50\" to /etc/security/limits.d/korvan.conf"), std::string::npos);
}

}  // namespace
}  // namespace korvan
