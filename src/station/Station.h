// A station: the commands that arrive from the broker, checked and queued in arrival order,
// carried out one after another by the switcher, and what the broker hears back:
//
//   korvan/STATION/availability     online / offline (retained; offline is also the last will)
//   korvan/STATION/device/N/state   ON / OFF after a command reached device N (retained),
//                                   by this station or, once it follows the audit log, by
//                                   any sender on the station's port
//   korvan/STATION/result           one JSON object per command and outcome (not retained)
//
// and Home Assistant's discovery (Discovery.h). The broker's thread calls connected() and
// received() (with everything under korvan/STATION/, Home Assistant's homeassistant/status
// and the station's own configs); one sender thread calls runSender() (or sendNext()); stop()
// ends it. recorded() and groupsChanged() may come from threads of their own.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "store/AuditRecord.h"
#include "station/CommandQueue.h"
#include "station/Publisher.h"
#include "station/Request.h"
#include "station/StationSettings.h"
#include "station/Switcher.h"

namespace korvan::station {

// A command that is the same as its client's last one to the same target (same ON or OFF)
// within this time is reported as a duplicate: a redelivery, or a repeat. It is carried out
// all the same (ON and OFF set a state, so a second one does no harm).
inline constexpr std::chrono::seconds kDuplicateWindow{10};

class Station {
public:
    using Clock = std::chrono::steady_clock;
    using Say = std::function<void(const std::string&)>;  // one line for the station's log

    Station(StationSettings settings, Publisher& out, Switcher& switcher, std::filesystem::path announcedFile,
            Say say, std::function<Clock::time_point()> now = Clock::now);
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    std::string availabilityTopic() const { return prefix_ + "availability"; }

    // After every connection: discovery, online, and the states known so far.
    void connected();
    // The group directory changed: groups that came are announced, those gone withdrawn.
    void groupsChanged();
    // A message from the broker: queued, or answered at once when it is refused.
    void received(const Message& message);

    // From now on the states are those of the audit log's records for `backend` (the
    // station's port), handed to recorded() in the log's order, whoever sent them: the log
    // is the one account of every sender on the port.
    void followLog(std::string backend);
    void recorded(const AuditRecord& record);

    // Carries out the next command, waiting for one; false once stopped.
    bool sendNext();
    void runSender();
    // Ends the sender after the command in hand; what still waits is reported as not sent.
    void stop();
    // Once the sender has ended: the station is offline.
    void leave();

private:
    struct Answer {  // where a command's result goes beside the station's result topic
        std::string topic;
        std::string correlation;
    };
    void publishResult(const std::string& topic, std::optional<int> device, std::optional<Command> command,
                       const std::string& group, const std::string& origin, const std::string& outcome,
                       bool duplicate, const Answer& answer);
    void report(const Queued& item, std::optional<int> device, const std::string& outcome);
    void setState(int device, bool on);  // with stateMutex_ held
    // Publishes the configs: all of them, or only those not announced yet; withdraws the
    // ones announced before and no longer wanted.
    void announce(bool everything);
    void publishStates();
    void retainedConfig(const Message& message);
    bool isDuplicate(const Request& request, Clock::time_point now);

    const StationSettings settings_;
    const std::string prefix_;
    Publisher& out_;
    Switcher& switcher_;
    const std::filesystem::path announcedFile_;
    const Say say_;
    const std::function<Clock::time_point()> now_;
    CommandQueue queue_;

    std::mutex discoveryMutex_;
    std::set<std::string> announced_;  // config topics, as last published

    std::mutex stateMutex_;  // the fields below, and the order in which states are published
    std::map<int, bool> states_;
    bool online_ = false;       // connected at least once: a changed state is published
    bool followsLog_ = false;
    std::string backend_;

    struct Last {
        Command command;
        Clock::time_point at;
    };
    std::map<std::string, Last> last_;  // by client and topic; broker thread only
};

}  // namespace korvan::station
