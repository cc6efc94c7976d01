#include <gtest/gtest.h>

#include <filesystem>

#include "run_fixture.h"

namespace korvan {
namespace {

// A console start without a password names the command that sets one as the operator can
// type it: plain `korvan` only when the PATH finds this very binary.
struct NoPasswordCase {
    const char* name;
    bool korvanOnPath;
    const char* config;    // --config, or empty
    const char* expected;  // the command, with DIR for the scratch directory, KORVAN for this binary
};
void PrintTo(const NoPasswordCase& c, std::ostream* os) { *os << c.name; }

class NoPassword : public KorvanRun, public testing::WithParamInterface<NoPasswordCase> {};

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST_P(NoPassword, NamesTheCommandThatSetsOne)
{
    const NoPasswordCase& c = GetParam();
    std::ofstream(path("idle.script")) << "wait 10\n";
    const std::string binDir = std::filesystem::path(KORVAN_BINARY).parent_path();
    const std::string pathVar = c.korvanOnPath ? binDir + ":/usr/bin:/bin" : "/usr/bin:/bin";
    std::string args = "--headless --script idle.script --port none";
    if (*c.config != '\0')
        args += std::string(" --config \"") + c.config + "\"";
    const Outcome run = shell("PATH=" + pathVar + " " + KORVAN_BINARY + " " + args);
    EXPECT_EQ(run.status, 2);
    const std::string expected = replaced(replaced(c.expected, "DIR", dir_), "KORVAN", KORVAN_BINARY);
    EXPECT_NE(run.err.find("no login password is set"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("`" + expected + "`"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Start, NoPassword,
    testing::Values(NoPasswordCase{"Installed", true, "", "korvan passwd"},
                    NoPasswordCase{"NotInstalled", false, "", "KORVAN passwd"},
                    NoPasswordCase{"ConfigMadeAbsolute", true, "sub/../site.toml", "korvan passwd --config DIR/site.toml"},
                    NoPasswordCase{"ConfigQuoted", true, "it's mine.toml", "korvan passwd --config 'DIR/it'\\''s mine.toml'"}),
    [](const auto& info) { return std::string{info.param.name}; });

}  // namespace
}  // namespace korvan
