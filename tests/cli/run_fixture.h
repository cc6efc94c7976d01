// Runs the korvan binary in a temporary directory, with the settings, the audit log and the
// simulated port's lock (XDG_RUNTIME_DIR) there too, and captures its exit status, stdout
// and stderr.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvan {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

class KorvanRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/korvan-cli-XXXXXX";
        dir_ = mkdtemp(pattern);
        ::mkdir((dir_ + "/runtime").c_str(), 0700);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    static std::string read(const std::string& file)
    {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Settings files are private to their owner, or korvan refuses them.
    void writeSettings(const std::string& name, const std::string& text) const
    {
        std::ofstream(path(name)) << text;
        std::filesystem::permissions(path(name), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }

    // Runs a shell command line in the directory with the test's environment.
    Outcome shell(const std::string& command) const
    {
        const std::string line = "cd " + dir_ + " && XDG_STATE_HOME=" + dir_ + "/state XDG_CONFIG_HOME=" + dir_ +
                                 "/config XDG_RUNTIME_DIR=" + dir_ + "/runtime " + command + " >out.txt 2>err.txt";
        const int status = std::system(line.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read(path("out.txt")), read(path("err.txt"))};
    }

    Outcome korvan(const std::string& args) const { return shell(std::string(KORVAN_BINARY) + " " + args); }

    std::string dir_;
};

}  // namespace korvan
