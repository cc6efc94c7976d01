/*
 * Resolves a host and returns its addresses as text only when every one of them is loopback; a
 * single address outside refuses the whole name. isLoopback judges the binary address, and
 * numeric() supplies the text for the list or for the reason.
 */
#include "station/brokerAddresses.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace korvan::station {
namespace {

bool isLoopback(const sockaddr* address)
{
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6) {
        const in6_addr& in6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(&in6))
            return true;
        // A mapped IPv4 address sits in bytes 12 to 15, so byte 12 is its first octet.
        return IN6_IS_ADDR_V4MAPPED(&in6) && in6.s6_addr[12] == 127;
    }
    return false;
}

std::string numeric(const sockaddr* address, socklen_t length)
{
    char text[NI_MAXHOST] = {};
    // Must not be empty: loopbackAddresses takes an empty `outside` to mean that no foreign
    // address was found.
    if (::getnameinfo(address, length, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0)
        return "?";
    return text;
}

}  // namespace

std::variant<std::vector<std::string>, NotLocal> loopbackAddresses(std::string_view host)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // With one socket type the resolver does not repeat each address for every type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string name(host);
    if (const int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &found); rc != 0)
        return NotLocal{std::string("cannot resolve it: ") + ::gai_strerror(rc)};
    std::vector<std::string> addresses;
    std::string outside;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        const std::string text = numeric(a->ai_addr, a->ai_addrlen);
        if (!isLoopback(a->ai_addr)) {
            outside = text;
            // Leaves the loop, not the function, so the list is still freed.
            break;
        }
        if (std::find(addresses.begin(), addresses.end(), text) == addresses.end())
            addresses.push_back(text);
    }
    ::freeaddrinfo(found);
    if (!outside.empty())
        return NotLocal{"it resolves to " + outside + ", which is not this machine's loopback"};
    if (addresses.empty())
        return NotLocal{"it resolves to no address"};
    return addresses;
}

}  // namespace korvan::station
