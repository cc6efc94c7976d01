// A recording port on the virtual clock, with the audit log in a temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "korvan/protocol.h"
#include "platform/clock.h"

namespace korvan {

// One successful port write, stamped in virtual microseconds, so that tests can compare timing
// exactly.
struct Write {
    std::int64_t timeUs;
    int value;
    bool operator==(const Write&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Write& w) { return os << w.timeUs << " " << w.value; }

// Records every write at the time read right after it; write number failAt fails.
class RecordingPort final : public ParallelPort {
public:
    std::optional<PortError> write(std::uint8_t value) override
    {
        // Attempts count from 0 and include the failed one. With failAt 2, two writes are
        // recorded, the third attempt returns the error and later ones succeed again; the default
        // -1 matches none.
        if (static_cast<int>(attempts++) == failAt)
            return PortError{"the cable came off"};
        writes.push_back({clock().nowUs(), value});
        return std::nullopt;
    }
    std::string name() const override { return "recording"; }
    void emergencyZero() noexcept override {}

    std::vector<Write> writes;
    std::size_t attempts = 0;
    int failAt = -1;
};

class ProtocolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/korvan-protocol-XXXXXX";
        stateHome_ = mkdtemp(pattern);
        setenv("XDG_STATE_HOME", stateHome_.c_str(), 1);
        setClock(&clock_);
        setPort(&port_);
    }
    void TearDown() override
    {
        // Clock and port are members of this fixture, so they are unregistered before the fixture
        // is destroyed and the pointers would dangle.
        setPort(nullptr);
        setClock(nullptr);
        std::filesystem::remove_all(stateHome_);
    }

    // Reads the file afresh at each call; a log that was never created gives an empty list.
    std::vector<std::string> auditLines() const
    {
        std::ifstream in(stateHome_ + "/korvan/commands.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    VirtualClock clock_;
    RecordingPort port_;
    std::string stateHome_;
};

}  // namespace korvan
