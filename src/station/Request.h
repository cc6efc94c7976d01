// The commands a station takes, and how a message on the broker becomes one. Every topic is
// under korvan/STATION/:
//
//   device/N/set     ON or OFF (any case): device N, 0 to 32767
//   group/NAME/set   ON or OFF: every device of the group file NAME, in file order
//   all/set          ON or OFF: devices 0 to 19, only where allow_all is set
//
// Anything else on a topic ending in /set is refused with the reason, so the sender of a
// mistyped command hears why nothing happened. A retained command is refused too: it would
// be carried out again at every reconnection.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "sending/protocol.h"

namespace korvan::station {

enum class Target { Device, Group, All };

struct Request {
    Target target = Target::Device;
    int device = 0;      // for Target::Device
    std::string group;   // for Target::Group
    Command command = Command::Off;
    std::string client;  // who sent it, as far as the message tells
    std::string topic;

    // The origin in the audit log: "mqtt CLIENT", with the group or "all" after it.
    std::string origin() const;
};

// A message that is a command but not one to carry out; what is known of it, and why.
struct Rejection {
    std::string topic;
    std::optional<int> device;
    std::optional<Command> command;
    std::string group;
    std::string reason;  // "rejected: ..."
};

// A message on a topic that is no command (a state, a result, ...): left alone.
struct NotACommand {};

using Parsed = std::variant<Request, Rejection, NotACommand>;

struct Message {
    std::string_view topic;
    std::string_view payload;
    bool retained = false;
    std::string_view client;  // the publisher's own name for itself, if it gave one
};

// Reads a message under `prefix` ("korvan/lab1/"); `allowAll` lets all/set through.
Parsed parseRequest(const Message& message, std::string_view prefix, bool allowAll);

// A client name fit for the audit log and the results: printable ASCII without blanks, at
// most 64 characters; "unknown" when there is none.
std::string clientName(std::string_view given);

}  // namespace korvan::station
