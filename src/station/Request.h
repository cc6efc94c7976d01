// The commands a station takes, and how a message on the broker becomes one. Every topic is
// under korvan/STATION/:
//
//   device/N/set     a command for device N, 0 to 32767
//   group/NAME/set   for every device of the group file NAME, in file order
//   all/set          for devices 0 to 19, only where allow_all is set
//
// A command is ON or OFF in any case, true or false, 1 or 0, or a JSON object that may name
// its sender: {"state": "ON", "client": "NAME"} (a button's press may add "press": true).
// The name in the JSON comes before an MQTT 5 user property "client"; 3.1.1 has only the
// JSON. Anything else on a topic ending in /set is refused with the reason and the forms
// taken, so the sender of a mistyped command hears why nothing happened. A retained
// command is refused too: it would be carried out again at every reconnection. An empty
// retained message is the clearing of one, and is left alone.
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
    std::string responseTopic;  // MQTT 5: where the sender wants the result too
    std::string correlation;    // MQTT 5: the bytes to send back with it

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
    std::string client = "unknown";
    std::string responseTopic;
    std::string correlation;
};

// A message on a topic that is no command (a state, a result, ...): left alone.
struct NotACommand {};

using Parsed = std::variant<Request, Rejection, NotACommand>;

struct Message {
    std::string_view topic;
    std::string_view payload;
    bool retained = false;
    std::string_view client;  // the publisher's own name for itself, if it gave one
    std::string_view responseTopic{};  // MQTT 5: where the result goes too, with the correlation data
    std::string_view correlation{};
    // MQTT 3.1.1 flags as retained only what a subscription brings from the broker's store,
    // so an empty message (the clearing of a retained command) cannot be told apart there.
    bool retainFlagKept = true;
};

// Reads a message under `prefix` ("korvan/lab1/"); `allowAll` lets all/set through.
Parsed parseRequest(const Message& message, std::string_view prefix, bool allowAll);

// A client name fit for the audit log and the results: printable ASCII, no blanks at either
// end, at most 64 characters; "unknown" when there is none.
std::string clientName(std::string_view given);

}  // namespace korvan::station
