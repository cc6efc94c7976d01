/*
 * Takes commands from the broker into a queue, carries them out one after another and publishes
 * what came of each. received() sorts the messages and queues the valid commands; runSender()
 * takes them off through sendNext() and the switcher, and report() logs and publishes each
 * outcome. One mutex guards the announced configs, another the device states and the online flag;
 * announce() must have returned before the state mutex is taken, so the two are not held together.
 * isDuplicate() takes no lock, so calls of received() must not overlap.
 */
#include "station/Station.h"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "store/AuditRecord.h"
#include "store/GroupFile.h"
#include "station/Discovery.h"

namespace korvan::station {
namespace {

using nlohmann::json;

// Bounds the memory isDuplicate() spends on senders, since each new pair of client and topic adds
// an entry.
constexpr std::size_t kMaxRecent = 1000;

const char* word(Command command) { return command == Command::On ? "on" : "off"; }

std::string nowText()
{
    using namespace std::chrono;
    return auditTime(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

std::string seconds(std::chrono::steady_clock::duration d)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(d).count());
    return text;
}

}  // namespace

// `settings` is moved from first, so the prefix and the queue's size are read from settings_,
// which has to be declared before both. The publisher and the switcher are not owned and must
// outlive the station.
Station::Station(StationSettings settings, Publisher& out, Switcher& switcher, std::filesystem::path announcedFile,
                 Say say, std::function<Clock::time_point()> now)
    : settings_(std::move(settings)),
      prefix_("korvan/" + settings_.station + "/"),
      out_(out),
      switcher_(switcher),
      announcedFile_(std::move(announcedFile)),
      say_(std::move(say)),
      now_(std::move(now)),
      queue_(settings_.queue)
{
}

// With `everything` all configs go out again; without it only a change in the set of topics
// publishes anything, and then just the new configs and those with an empty payload. If A and B
// were announced and B and C are wanted, B is not sent again.
void Station::announce(bool everything)
{
    std::lock_guard lock(discoveryMutex_);
    std::vector<std::string> skipped;
    const std::vector<Announcement> wanted = discoveryConfigs(
        settings_.station, settings_.devices, announcedGroups(settings_.groupDir, skipped), settings_.allowAll);
    std::set<std::string> topics;
    for (const Announcement& config : wanted)
        topics.insert(config.topic);
    // Returns before the skipped groups are logged, so a check that finds nothing new does not
    // repeat those lines.
    if (!everything && topics == announced_)
        return;
    for (const std::string& why : skipped)
        say_("not announced: " + why);
    // The file brings the topics of an earlier run, announced_ those of this one, which the file
    // lacks if it could not be written. They are sorted because unique() drops only neighbouring
    // repeats.
    std::vector<std::string> before = readAnnounced(announcedFile_);
    before.insert(before.end(), announced_.begin(), announced_.end());
    std::sort(before.begin(), before.end());
    before.erase(std::unique(before.begin(), before.end()), before.end());
    for (const Announcement& config : discoveryUpdate(before, wanted))
        if (everything || config.payload.empty() || !announced_.contains(config.topic))
            out_.publish(config.topic, config.payload, true);
    // Replaced only after the loop, which still needs the former set to tell new topics from known
    // ones.
    announced_ = std::move(topics);
    if (auto error = writeAnnounced(announcedFile_, wanted))
        say_("cannot remember the announced entities, so removed ones may stay in Home Assistant: " + *error);
}

void Station::connected()
{
    // The configs go out before the availability and the states that belong to them.
    announce(true);
    std::lock_guard lock(stateMutex_);
    // Set under the same lock as the states are published: a change from another thread is either
    // in states_ by now or, coming later, finds the flag set and is published by setState().
    online_ = true;
    out_.publish(availabilityTopic(), "online", true);
    publishStates();
}

void Station::groupsChanged() { announce(false); }

// With stateMutex_ held.
void Station::publishStates()
{
    for (const auto& [device, on] : states_)
        out_.publish(prefix_ + "device/" + std::to_string(device) + "/state", on ? "ON" : "OFF", true);
}

// One of the station's configs as the broker keeps it: withdrawn when the station no longer
// announces it (a device taken out of the settings, wherever the station ran before).
void Station::retainedConfig(const Message& message)
{
    // An empty payload is a withdrawal already. Answering it with another could go on without end
    // if the broker hands the station its own message back.
    if (message.payload.empty())
        return;
    // Waits for a running announce(), so the topic is compared with a finished set. Before the
    // first announce() that set is empty, and any config would count as no longer announced.
    std::lock_guard lock(discoveryMutex_);
    const std::string topic(message.topic);
    if (announced_.contains(topic))
        return;
    say_("withdrawing " + topic + ", which the broker kept but the station no longer announces");
    out_.publish(topic, "", true);
}

bool Station::isDuplicate(const Request& request, Clock::time_point now)
{
    // Old entries go only once the map is full. This comes before the lookup, since erasing could
    // invalidate `found`.
    if (last_.size() >= kMaxRecent)
        std::erase_if(last_, [&](const auto& entry) { return now - entry.second.at > kDuplicateWindow; });
    // clientName() has replaced control characters, so the first line break ends the client and
    // two different pairs cannot give the same key.
    const std::string key = request.client + '\n' + request.topic;
    const auto found = last_.find(key);
    // Only the latest command of a pair counts: ON, OFF, ON in quick succession holds no
    // duplicate. Each repeat renews the time, so a steady series stays duplicate beyond the window
    // of its first command.
    const bool same = found != last_.end() && found->second.command == request.command &&
                      now - found->second.at <= kDuplicateWindow;
    // With the map full of recent entries a new pair is not remembered, and its repeat goes
    // unmarked; known pairs are still updated.
    if (last_.size() < kMaxRecent || found != last_.end())
        last_[key] = {request.command, now};
    return same;
}

void Station::received(const Message& message)
{
    if (message.topic == kBirthTopic) {
        if (message.payload == "online") {
            announce(true);
            std::lock_guard lock(stateMutex_);
            out_.publish(availabilityTopic(), "online", true);
            publishStates();
        }
        return;
    }
    if (isDiscoveryTopic(message.topic, settings_.station))
        return retainedConfig(message);
    const Parsed parsed = parseRequest(message, prefix_, settings_.allowAll);
    if (const auto* rejected = std::get_if<Rejection>(&parsed)) {
        // There is no Request to ask for its origin(), so the group or "all" is missing from this
        // one.
        const std::string origin = "mqtt " + rejected->client;
        say_(rejected->topic + " from " + origin + ": " + rejected->reason);
        publishResult(rejected->topic, rejected->device, rejected->command, rejected->group, origin,
                      rejected->reason, false, {rejected->responseTopic, rejected->correlation});
        return;
    }
    const auto* request = std::get_if<Request>(&parsed);
    if (!request)
        return;
    const std::string origin = request->origin();

    auto refuse = [&](const std::string& why) {
        const std::string reason = "rejected: " + why;
        say_(request->topic + " from " + origin + ": " + reason);
        publishResult(request->topic, request->target == Target::Device ? std::optional<int>(request->device)
                                                                        : std::nullopt,
                      request->command, request->group, request->origin(), reason, false,
                      {request->responseTopic, request->correlation});
    };
    // Opened only to refuse at once instead of after the wait. The switcher opens the file again
    // at the command's turn, so the devices are those listed then.
    if (request->target == Target::Group && !GroupFile::openGroup(request->group, settings_.groupDir).group)
        return refuse("no group " + request->group + " (no readable file " +
                      (settings_.groupDir / (request->group + ".data")).string() + ")");
    const Clock::time_point now = now_();
    const bool duplicate = isDuplicate(*request, now);
    // push() fails for a closed queue as well as a full one; closed() tells which reason to give.
    if (!queue_.push({*request, now, duplicate})) {
        if (queue_.closed())
            return refuse("the station is stopping");
        return refuse("the queue is full (" + std::to_string(queue_.capacity()) + " commands wait for the port)");
    }
    if (duplicate)
        say_(request->topic + " " + word(request->command) + " from " + origin + " again within " +
             std::to_string(kDuplicateWindow.count()) + " s: a duplicate, carried out again (harmless)");
}

bool Station::sendNext()
{
    std::optional<Queued> item = queue_.pop();
    if (!item)
        return false;
    const Clock::duration waited = now_() - item->arrived;
    // A command that waited exactly max_age is still sent. An expired one gets a single report,
    // even for a group, and the loop goes on.
    if (waited > settings_.maxAge) {
        report(*item, std::nullopt,
               "expired: waited " + seconds(waited) + " for the port (max_age " + seconds(settings_.maxAge) + ")");
        return true;
    }
    // The switcher returns when the whole sequence is done, so the outcomes of a group are
    // reported together at its end.
    for (const Outcome& outcome : switcher_.carryOut(item->request))
        report(*item, outcome.device, outcome.outcome);
    return true;
}

void Station::runSender()
{
    while (sendNext()) {
    }
}

void Station::stop()
{
    // Closing hands back the commands still waiting, so each sender gets a result; from here on
    // received() refuses new ones as stopping.
    for (const Queued& item : queue_.close())
        report(item, std::nullopt, "not sent: the station stopped before its turn");
}

void Station::leave() { out_.publish(availabilityTopic(), "offline", true); }

void Station::report(const Queued& item, std::optional<int> device, const std::string& outcome)
{
    const Request& r = item.request;
    // Expired and unsent commands come without a device; a command for a single device still names
    // it.
    if (!device && r.target == Target::Device)
        device = r.device;
    const std::string what = device ? "device " + std::to_string(*device) : r.topic;
    say_(what + " " + word(r.command) + " from " + r.origin() + ": " + outcome);
    // Held over both the result and the state, so no other state change is published between them.
    std::lock_guard lock(stateMutex_);
    publishResult(r.topic, device, r.command, r.group, r.origin(), outcome, item.duplicate,
                  {r.responseTopic, r.correlation});
    // When the log is followed, recorded() sets the state instead.
    if (device && switched(outcome) && !followsLog_)
        setState(*device, r.command == Command::On);
}

void Station::followLog(std::string backend)
{
    std::lock_guard lock(stateMutex_);
    followsLog_ = true;
    backend_ = std::move(backend);
}

void Station::recorded(const AuditRecord& record)
{
    std::lock_guard lock(stateMutex_);
    // Records of another backend say nothing about these devices, and a negative number names
    // none.
    if (followsLog_ && record.backend == backend_ && record.device >= 0 && switched(record.outcome))
        setState(record.device, record.on);
}

// Needs stateMutex_ held. The first state of a device is published even if it is OFF, a repeated
// one is not; before the first connection it is only stored, and connected() publishes it.
void Station::setState(int device, bool on)
{
    const auto [known, added] = states_.try_emplace(device, on);
    if (!added && known->second == on)
        return;
    known->second = on;
    if (online_)
        out_.publish(prefix_ + "device/" + std::to_string(device) + "/state", on ? "ON" : "OFF", true);
}

// Called with stateMutex_ held from report() and without it from received(), so it must not lock
// it itself.
void Station::publishResult(const std::string& topic, std::optional<int> device, std::optional<Command> command,
                            const std::string& group, const std::string& origin, const std::string& outcome,
                            bool duplicate, const Answer& answer)
{
    json result = {{"topic", topic},
                   {"device", device ? json(*device) : json(nullptr)},
                   {"command", command ? json(word(*command)) : json(nullptr)},
                   {"origin", origin},
                   {"outcome", outcome},
                   {"time", nowText()}};
    if (!group.empty())
        result["group"] = group;
    if (duplicate)
        result["duplicate"] = true;
    // A topic can hold bytes that are not valid UTF-8; they are replaced, where dump() would
    // otherwise throw.
    const std::string text = result.dump(-1, ' ', false, json::error_handler_t::replace);
    out_.publish(prefix_ + "result", text, false);
    if (!answer.topic.empty())
        out_.respond(answer.topic, text, answer.correlation);
}

}  // namespace korvan::station
