#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <string>

namespace {

int runKorvan(const std::string& args)
{
    const std::string command = std::string(KORVAN_BINARY) + " " + args + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CommandLine, HelpAndVersionSucceed)
{
    EXPECT_EQ(runKorvan("--help"), 0);
    EXPECT_EQ(runKorvan("--version"), 0);
}

TEST(CommandLine, UnknownOptionIsExitStatus2)
{
    EXPECT_EQ(runKorvan("--no-such-option"), 2);
    EXPECT_EQ(runKorvan("frobnicate"), 2);
}

}  // namespace
