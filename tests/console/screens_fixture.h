// Runs the whole console headless, on a script, against a port that records every write
// (and can be told to fail), so the screens' tests see the pulse trains and the status.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "host/headless/HeadlessHost.h"
#include "store/Password.h"
#include "sending/protocol.h"
#include "console/startup.h"
#include "platform/clock.h"
#include "platform/machine.h"

namespace korvan::screentest {

inline constexpr const char* kTestPassword = "opensesame";

// The script lines that log in with the test password and wait for the main screen.
inline constexpr std::string_view kLogIn =
    "wait 300\nclick 300 228\ntype opensesame\nkey enter\nwait 500\n";
// From the main screen to the control panel.
inline constexpr std::string_view kToPanel = "click 115 410\nwait 500\n";

class PanelPort final : public ParallelPort {
public:
    std::vector<std::uint8_t> writes;
    std::optional<std::size_t> failFrom;  // this write and every later one fail
    std::int64_t lateUs = 0;              // every write takes effect this late, as on a stalled machine

    std::optional<PortError> write(std::uint8_t value) override
    {
        if (failFrom && attempts++ >= *failFrom) return PortError{"the test port refuses writes"};
        if (lateUs > 0) clock().preciseUntilUs(clock().nowUs() + lateUs);
        writes.push_back(value);
        return std::nullopt;
    }
    std::string name() const override { return "recording"; }
    bool emergencyZero() noexcept override { return true; }

private:
    std::size_t attempts = 0;
};

struct Switched {
    int device;
    Command command;
    bool operator==(const Switched&) const = default;
};

// The device commands a run of writes carries: a start pulse 1, units pulses 2, tens pulses
// 3, then the command 4 or 5.
inline std::vector<Switched> decodeWrites(const std::vector<std::uint8_t>& writes)
{
    std::vector<Switched> out;
    int units = 0, tens = 0;
    for (std::uint8_t v : writes) {
        if (v == 1) units = tens = 0;
        if (v == 2) ++units;
        if (v == 3) ++tens;
        if (v == 4 || v == 5) out.push_back({10 * tens + units, static_cast<Command>(v)});
    }
    return out;
}

inline ProgramConfig testConfig()
{
    static const std::string hash = hashPassword(kTestPassword, PasswordCost::Min).value();
    return {hash, "KORVAN TEST INSTITUTE", "TESTTOWN", "test operators", "Test slogan."};
}

class ScreensTest : public testing::Test {
protected:
    void SetUp() override
    {
        resetMachine();
        stateDir = std::filesystem::temp_directory_path() /
                   ("korvan-screens-" + std::to_string(::getpid()));
        std::filesystem::create_directories(stateDir);
        ::setenv("XDG_STATE_HOME", stateDir.c_str(), 1);
        setPort(&port);
    }
    void TearDown() override
    {
        setPort(nullptr);
        std::filesystem::remove_all(stateDir);
    }

    // Runs the console on the script and returns its exit status.
    int run(const std::string& script, ProgramConfig config = testConfig())
    {
        ParsedScript parsed = parseScript(script);
        EXPECT_FALSE(parsed.error) << parsed.error->message();
        return runHeadless({std::move(parsed.steps), std::nullopt, false},
                           [&config] { return runProgram(config); });
    }

    std::vector<Switched> switched() const { return decodeWrites(port.writes); }

    PanelPort port;
    std::filesystem::path stateDir;
};

}  // namespace korvan::screentest
