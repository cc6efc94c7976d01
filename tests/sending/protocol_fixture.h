// A recording port on the virtual clock, with the audit log in a temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "store/AuditRecord.h"
#include "sending/protocol.h"
#include "platform/clock.h"

namespace korvan {

struct Write {
    std::int64_t timeUs;
    int value;
    bool operator==(const Write&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Write& w) { return os << w.timeUs << " " << w.value; }

// Records every write at the time read right after it; write number failAt fails, and the
// writes numbered in `stalls` take that many microseconds before they take effect (as when
// the sender is preempted). `real` says whether it stands for real equipment; `busy`, when
// set, is why a sequence cannot take the port; `lastUnknown` says the port's last holder
// did not end its sequence.
class RecordingPort final : public ParallelPort {
public:
    std::optional<PortError> write(std::uint8_t value) override
    {
        const std::size_t number = attempts++;
        if (static_cast<int>(number) == failAt)
            return PortError{"the cable came off"};
        if (const auto stall = stalls.find(number); stall != stalls.end())
            clock().preciseUntilUs(clock().nowUs() + stall->second);
        writes.push_back({clock().nowUs(), value});
        return std::nullopt;
    }
    std::optional<PortError> begin() override { return busy; }
    bool lastStateUnknown() const override { return lastUnknown; }
    std::string name() const override { return real ? "ieee1284:test" : "recording"; }
    bool reachesEquipment() const override { return real; }
    bool emergencyZero() noexcept override { return true; }

    std::vector<Write> writes;
    std::size_t attempts = 0;
    int failAt = -1;
    std::map<std::size_t, std::int64_t> stalls;
    bool real = true;
    std::optional<PortError> busy;
    bool lastUnknown = false;  // as after a holder that died mid-sequence
};

class ProtocolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/korvan-protocol-XXXXXX";
        stateHome_ = mkdtemp(pattern);
        setenv("XDG_STATE_HOME", stateHome_.c_str(), 1);
        setClock(&clock_);
        setPort(&port_);
    }
    void TearDown() override
    {
        setPort(nullptr);
        setClock(nullptr);
        std::filesystem::remove_all(stateHome_);
    }

    std::vector<std::string> auditLines() const
    {
        std::ifstream in(stateHome_ + "/korvan/commands.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The audit log's records, each as "DEVICE on|off (ORIGIN) OUTCOME", with the backend,
    // the user and the pid checked against this process.
    std::vector<std::string> audited() const
    {
        std::vector<std::string> out;
        for (const std::string& line : auditLines()) {
            const std::optional<AuditRecord> r = parseAuditRecord(line);
            if (!r) {
                out.push_back("unreadable: " + line);
                continue;
            }
            EXPECT_EQ(r->backend, port_.name());
            EXPECT_FALSE(r->user.empty());
            EXPECT_EQ(r->pid, static_cast<long>(getpid()));
            out.push_back(std::to_string(r->device) + (r->on ? " on (" : " off (") + r->origin + ") " + r->outcome);
        }
        return out;
    }

    VirtualClock clock_;
    RecordingPort port_;
    std::string stateHome_;
};

}  // namespace korvan
