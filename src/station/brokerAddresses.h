// Whether a broker named in the settings is this machine, where a connection without TLS
// never leaves it. The answer is about addresses, not the text of the name: an address
// literal in 127.0.0.0/8 or ::1 (also as ::ffff:127.x.y.z), or a name every one of whose
// addresses is one of those. A name such as "127.example.org" is a name like any other.
// The station then connects to exactly those addresses, so the name is never looked up a
// second time, when it might give another answer.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvan::station {

struct NotLocal {
    std::string why;  // "it resolves to 192.0.2.7", "cannot resolve it: Name or service not known"
};

// The host's addresses as numeric text, in the resolver's order, when they are all loopback.
std::variant<std::vector<std::string>, NotLocal> loopbackAddresses(std::string_view host);

}  // namespace korvan::station
