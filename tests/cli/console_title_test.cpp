#include "cli/console_title.h"

#include <gtest/gtest.h>

namespace korvan::cli {
namespace {

class NamedPort final : public ParallelPort {
public:
    NamedPort(std::string name, bool real) : name_(std::move(name)), real_(real) {}
    std::optional<PortError> write(std::uint8_t) override { return std::nullopt; }
    std::string name() const override { return name_; }
    bool reachesEquipment() const override { return real_; }
    bool emergencyZero() noexcept override { return true; }

private:
    std::string name_;
    bool real_;
};

// The console's screens say "Data Send Successfully" on every backend: only the title tells
// the operator whether equipment is switched.
TEST(ConsoleTitle, SaysPlainlyWhenNoEquipmentIsSwitched)
{
    EXPECT_EQ(consoleTitle(NamedPort("ieee1284:parport0", true)), "korvan — ieee1284:parport0");
    EXPECT_EQ(consoleTitle(NamedPort("sim", false)), "korvan — receiver model, no equipment switched");
    EXPECT_EQ(consoleTitle(NamedPort("none", false)), "korvan — port none, no equipment switched");
}

}  // namespace
}  // namespace korvan::cli
