/*
 * Turns a broker message into a request to carry out, a rejection with its reason, or nothing at
 * all. The topic is judged first, then the payload, and what is learned on the way is kept for the
 * rejection too, so a refusal can still name the sender, device or command known by then. The
 * helpers report malformed input through empty optionals rather than exceptions, and
 * parseRequest() words the reason.
 */
#include "station/Request.h"

#include <nlohmann/json.hpp>

#include "store/GroupFile.h"

namespace korvan::station {
namespace {

constexpr std::size_t kMaxPayload = 256;
constexpr std::size_t kMaxClient = 64;
constexpr int kMaxDevice = 32767;
constexpr std::string_view kSet = "/set";

// Printable ASCII only, so a reason is one readable line whatever the message held.
std::string shown(std::string_view text)
{
    std::string out;
    for (const char c : text)
        out += (c >= 0x20 && c < 0x7f) ? c : '?';
    return out;
}

std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // Only `a` is folded to upper case, so `b` must be given in capitals: "on" matches "ON", but
    // no text matches a `b` of "on".
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char c = (a[i] >= 'a' && a[i] <= 'z') ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
        if (c != b[i])
            return false;
    }
    return true;
}

std::optional<int> deviceNumber(std::string_view text)
{
    // Digits only, so a sign or a blank is refused, and at most five of them, so stoi cannot
    // overflow: "99999" is parsed and then fails the limit below, while "00007" is device 7.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    const int value = std::stoi(std::string(text));
    return value <= kMaxDevice ? std::optional<int>(value) : std::nullopt;
}

constexpr std::string_view kForms =
    "ON or OFF (any case), true or false, 1 or 0, or {\"state\": \"ON\", \"client\": \"NAME\"}";

std::optional<Command> commandWord(std::string_view word)
{
    for (const std::string_view on : {"ON", "TRUE", "1"})
        if (equalsIgnoringCase(word, on))
            return Command::On;
    for (const std::string_view off : {"OFF", "FALSE", "0"})
        if (equalsIgnoringCase(word, off))
            return Command::Off;
    return std::nullopt;
}

struct Payload {
    std::optional<Command> command;
    std::optional<std::string> client;
};

// The command a payload holds, with the sender's name where its JSON gives one.
Payload readPayload(std::string_view payload)
{
    const std::string_view word = trimmed(payload);
    if (!word.starts_with('{'))
        return {commandWord(word), std::nullopt};
    // Parsed without exceptions: broken JSON gives a discarded value, which is no object and so
    // ends in the empty result below.
    const nlohmann::json object = nlohmann::json::parse(word, nullptr, false);
    if (!object.is_object() || !object.contains("state"))
        return {};
    Payload read;
    // One unexpected key or type gives up the whole object, the client name included: {"state": 1}
    // is refused for its number, though the bare word 1 is taken. A string that is no command
    // word, as in {"state": "MAYBE", "client": "panel"}, keeps the name for the rejection.
    for (const auto& [key, value] : object.items()) {
        if (key == "state" && value.is_string())
            read.command = commandWord(value.get<std::string>());
        else if (key == "state" && value.is_boolean())
            read.command = value.get<bool>() ? Command::On : Command::Off;
        else if (key == "client" && value.is_string())
            read.client = value.get<std::string>();
        else if (!(key == "press" && value == true))
            return {};
    }
    return read;
}

}  // namespace

std::string Request::origin() const
{
    switch (target) {
    case Target::Group:
        return "mqtt " + client + " group " + group;
    case Target::All:
        return "mqtt " + client + " all";
    case Target::Device:
        break;
    }
    return "mqtt " + client;
}

std::string clientName(std::string_view given)
{
    // Cut to 64 bytes before unprintable ones are replaced, one '?' for each byte, so the
    // replacing cannot make the name longer.
    std::string name;
    for (const char c : trimmed(given).substr(0, kMaxClient))
        name += (c >= 0x20 && c < 0x7f) ? c : '?';
    // The cut can leave a blank at the end: with 63 letters, a space and more text, the 64th byte
    // is the space.
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name.empty() ? "unknown" : name;
}

Parsed parseRequest(const Message& message, std::string_view prefix, bool allowAll)
{
    std::string_view topic = message.topic;
    // Prefix and suffix may share a slash: "korvan/lab1/set" passes both tests under
    // "korvan/lab1/", but its 15 characters are fewer than 12 + 4, so its own part is taken as
    // empty below and it is refused as no such command.
    if (!topic.starts_with(prefix) || !topic.ends_with(kSet))
        return NotACommand{};
    // Where the retain flag is kept, an empty message without it goes on and is refused as no
    // command.
    if (message.payload.empty() && (message.retained || !message.retainFlagKept))
        return NotACommand{};  // a retained command cleared
    Rejection rejected{std::string(message.topic), std::nullopt, std::nullopt, {}, {}, clientName(message.client),
                       std::string(message.responseTopic), std::string(message.correlation)};
    // Hands out a copy of the rejection as filled so far, so what a step learns must be stored
    // before a later step can refuse.
    auto reject = [&rejected](std::string why) {
        rejected.reason = "rejected: " + std::move(why);
        return rejected;
    };

    // The topic's own part: "device/7", "group/pumps", "all".
    const std::string_view what = topic.size() >= prefix.size() + kSet.size()
                                      ? topic.substr(prefix.size(), topic.size() - prefix.size() - kSet.size())
                                      : std::string_view();
    Request request;
    request.topic = message.topic;
    request.client = rejected.client;
    request.responseTopic = rejected.responseTopic;
    request.correlation = rejected.correlation;
    if (what.starts_with("device/")) {
        const std::string_view number = what.substr(7);
        const std::optional<int> device = deviceNumber(number);
        if (!device)
            return reject("\"" + shown(number) + "\" is not a device number (a whole number from 0 to 32767)");
        request.device = *device;
        rejected.device = *device;
    } else if (what.starts_with("group/")) {
        request.target = Target::Group;
        request.group = what.substr(6);
        rejected.group = shown(request.group);
        // Checked before the name becomes part of a file path. The rejection carries its printable
        // form, the request the bytes as sent.
        if (!isValidGroupName(request.group))
            return reject("\"" + shown(request.group) +
                          "\" is not a group name (1 to 9 characters, no '/', no '..', not starting with '.')");
    } else if (what == "all") {
        request.target = Target::All;
        if (!allowAll)
            return reject("all/set is switched off on this station (allow_all = false in its settings)");
    } else {
        return reject("no such command: the topics are device/N/set, group/NAME/set and all/set");
    }

    // Measured before any JSON is parsed: 256 bytes pass, 257 are refused with the length instead
    // of the text.
    if (message.payload.size() > kMaxPayload)
        return reject("the message is " + std::to_string(message.payload.size()) + " bytes long; a command is " +
                      std::string(kForms));
    const Payload payload = readPayload(message.payload);
    // Taken over before the command is checked, so that the refusal of a bad command also carries
    // the name from the JSON.
    if (payload.client)
        request.client = rejected.client = clientName(*payload.client);
    if (!payload.command)
        return reject("\"" + shown(message.payload) + "\" is no command; a command is " + std::string(kForms));
    request.command = *payload.command;
    rejected.command = request.command;
    // Checked last, so the rejection already holds the target and the command, and a retained
    // message with a bad command is told about the command.
    if (message.retained)
        return reject("a retained command is not carried out (it would come back at every reconnection): "
                      "publish commands without the retain flag");
    return request;
}

}  // namespace korvan::station
