#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "run_fixture.h"

namespace korvan {
namespace {

using DocumentationTest = KorvanRun;

std::string sourceFile(const std::string& name)
{
    std::ifstream in(std::string(KORVAN_SOURCE_DIR) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The README's fenced shell block that holds `needle`, as it stands there.
std::string shellBlock(const std::string& needle)
{
    const std::string readme = sourceFile("README.md");
    for (std::size_t start = readme.find("```sh\n"); start != std::string::npos;
         start = readme.find("```sh\n", start + 1)) {
        const std::size_t end = readme.find("\n```", start + 6);
        if (end == std::string::npos)
            break;
        const std::string block = readme.substr(start + 6, end - start - 5);
        if (block.find(needle) != std::string::npos)
            return block;
    }
    return {};
}

// The headless example runs as a reader would type it: with the password it types set, and
// korvan on the PATH. Every command of it succeeds, and it switches device 7 on.
TEST_F(DocumentationTest, TheReadmesHeadlessExampleRunsToItsEndWithStatus0)
{
    const std::string example = shellBlock("--headless --script");
    ASSERT_FALSE(example.empty()) << "README.md has no headless example";
    std::ofstream(path("example.sh")) << "set -e\n" << example;
    const std::string bin = std::filesystem::path(KORVAN_BINARY).parent_path().string();
    std::ofstream(path("password")) << "secret\n";
    ASSERT_EQ(korvan("passwd --quiet <password").status, 0);

    const Outcome run = shell("PATH='" + bin + "':\"$PATH\" sh example.sh");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(" device 7 on"), std::string::npos) << run.out;
    EXPECT_TRUE(std::filesystem::exists(path("after.png")));
}

// The man page's SYNOPSIS names every command the program's help lists, and every action
// of group.
TEST_F(DocumentationTest, TheManPagesSynopsisHasEveryCommandAndGroupAction)
{
    const std::string page = sourceFile("doc/korvan.1");
    const std::size_t start = page.find(".SH SYNOPSIS");
    const std::string synopsis = page.substr(start, page.find(".SH", start + 1) - start);
    const Outcome help = korvan("--help");
    std::istringstream lines(help.out.substr(help.out.find("\nCommands:\n") + 11));
    int commands = 0;
    for (std::string line; std::getline(lines, line) && line.starts_with("  ");) {
        const std::string command = line.substr(2, line.find(' ', 2) - 2);
        ++commands;
        EXPECT_NE(synopsis.find(".B korvan " + command + "\n"), std::string::npos) << command;
    }
    EXPECT_GE(commands, 8) << help.out;
    for (const char* action : {"list", "on", "off", "add", "remove", "repair"})
        EXPECT_NE(synopsis.find("\\fB" + std::string(action) + "\\fR"), std::string::npos) << action;
}

}  // namespace
}  // namespace korvan
