/*
 * Checks that loopbackAddresses() turns a broker's host into either a list of loopback addresses
 * or a NotLocal that gives a reason. A table of hosts runs through one parameterized test, where
 * an empty expected list stands for NotLocal. The name localhost has its own test because what it
 * resolves to depends on the machine.
 */
#include "station/brokerAddresses.h"

#include <gtest/gtest.h>

namespace korvan::station {
namespace {

struct HostCase {
    const char* name;
    const char* host;
    std::vector<std::string> addresses;  // empty: not this machine
};

void PrintTo(const HostCase& c, std::ostream* os) { *os << c.host; }

class BrokerAddressesTest : public testing::TestWithParam<HostCase> {};

// Only addresses decide; a name that looks like a loopback address is looked up like any
// other and, unresolvable or elsewhere, is not this machine.
TEST_P(BrokerAddressesTest, OnlyLoopbackAddressesAreThisMachine)
{
    const HostCase& c = GetParam();
    const auto found = loopbackAddresses(c.host);
    if (c.addresses.empty()) {
        // The streamed text is evaluated only when the assertion fails, that is, when the variant
        // holds the address list, so get<0> matches what is there.
        ASSERT_TRUE(std::holds_alternative<NotLocal>(found)) << std::get<0>(found).front();
        EXPECT_FALSE(std::get<NotLocal>(found).why.empty());
    } else {
        ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(found)) << std::get<NotLocal>(found).why;
        EXPECT_EQ(std::get<0>(found), c.addresses);
    }
}

// Test names may hold only letters, digits and underscores, so the suffix comes from name; a host
// with dots or colons would not do.
INSTANTIATE_TEST_SUITE_P(
    Hosts, BrokerAddressesTest,
    testing::Values(HostCase{"v4_loopback", "127.0.0.1", {"127.0.0.1"}},
                    HostCase{"v4_loopback_net", "127.200.3.4", {"127.200.3.4"}},
                    HostCase{"v6_loopback", "::1", {"::1"}},
                    HostCase{"v4_mapped_loopback", "::ffff:127.0.0.1", {"::ffff:127.0.0.1"}},
                    HostCase{"v4_elsewhere", "192.0.2.7", {}}, HostCase{"v4_any", "0.0.0.0", {}},
                    HostCase{"v6_elsewhere", "2001:db8::1", {}}, HostCase{"v4_mapped_elsewhere", "::ffff:10.0.0.1", {}},
                    HostCase{"name_like_an_address", "127.0.0.1x", {}},
                    HostCase{"name_starting_127", "127.example.invalid", {}},
                    HostCase{"address_as_subdomain", "127.0.0.1.invalid", {}}),
    [](const testing::TestParamInfo<HostCase>& info) { return std::string(info.param.name); });

TEST(BrokerAddresses, LocalhostIsOnlyLoopback)
{
    const auto found = loopbackAddresses("localhost");
    ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(found)) << std::get<NotLocal>(found).why;
    // The name may resolve to an IPv6 loopback address, an IPv4 one or both, so each is checked
    // and no count or order is expected.
    for (const std::string& address : std::get<0>(found))
        EXPECT_TRUE(address == "::1" || address.starts_with("127.")) << address;
}

}  // namespace
}  // namespace korvan::station
