// The station's connection to its MQTT broker, through libmosquitto (MQTT 5).
//
// run() is the network loop, on a thread of its own: it connects (TLS and a password as the
// settings ask), subscribes, and hands every message and every new connection to the
// handlers. When the connection fails or drops it waits and tries again, 1 s after the
// first failure, twice as long after each further one, at most 60 s, and says in one line
// per attempt what went wrong (a refused password, a TLS failure, no broker). Each
// connection starts a clean session: what was published while the station was away is not
// carried out later. The will is `offline` on the availability topic. Without TLS the
// connection goes to the broker's loopback addresses (StationSettings::addresses), each in
// turn, never to a fresh lookup of its name. The broker is told the largest packet the
// station takes (max_packet_size); a message larger than that which comes all the same is
// dropped unread.
//
// It speaks MQTT 5, or 3.1.1 as the setting `protocol` says; with `auto` it starts with 5
// and turns to 3.1.1, at once and saying so, when a broker refuses the version, or closes
// two connections in a row without an answer (aedes, Node-RED's broker, does either); for
// good once a 3.1.1 connection is accepted, else back to 5 when 3.1.1 fares no better. In 3.1.1 a message carries no user properties, and only a
// message the broker keeps for new subscribers comes flagged as retained.
//
// The essential subscriptions (the station's commands) come first; the station publishes
// nothing, and `connected` is not called, before the broker grants them. The broker's
// refusals are said once per topic, with its reason and what to check: a publish it does not
// take (a reason code of 128 or more in its MQTT 5 acknowledgement) and a subscription it does
// not grant. A refused essential subscription is handed to `fatal`.
//
// One station per name: at every connection, before it subscribes, a station leaves its
// instance id (new in every process), retained, on korvan/STATION/instance. A station that
// hears another id there knows that another instance of its name is connected, and stops
// (through `fatal`) instead of serving beside it; once put out it publishes nothing more
// (not even offline: the other one is online). The client id is the station's name and the
// instance id, so the broker never throws one out for the other and neither flaps. An
// offline on the availability topic while the station runs (the will of an instance gone)
// is answered with online.
//
// finish() ends the loop cleanly: what is still on its way out (the station's `offline`) is
// delivered first, for a few seconds at most, then the client disconnects.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "station/Publisher.h"
#include "station/Request.h"
#include "station/StationSettings.h"

struct mosquitto;
struct mosquitto_message;
struct mqtt5__property;
typedef struct mqtt5__property mosquitto_property;

namespace korvan::station {

struct MosquittoLibrary;

class MqttClient final : public Publisher {
public:
    struct Handlers {
        std::function<void()> connected;
        std::function<void(const Message&)> message;
        std::function<void(const std::string&)> say;     // one line for the station's log
        std::function<void(const std::string&)> status;  // the state of the connection, in a few words
        std::function<void(const std::string&)> fatal;   // why the station cannot go on
    };

    struct Subscription {
        std::string topic;
        bool essential = false;  // refused, the station cannot work
    };

    // Takes the password out of `settings` (and wipes it there).
    static std::variant<std::unique_ptr<MqttClient>, std::string> create(StationSettings& settings,
                                                                           const std::string& willTopic,
                                                                           std::vector<Subscription> subscriptions,
                                                                           Handlers handlers);
    ~MqttClient() override;
    MqttClient(const MqttClient&) = delete;
    MqttClient& operator=(const MqttClient&) = delete;

    void publish(const std::string& topic, const std::string& payload, bool retain) override;
    void respond(const std::string& topic, const std::string& payload, const std::string& correlation) override;

    void run();
    void finish();

private:
    MqttClient(const MosquittoLibrary& mq, mosquitto* mosq, std::string instance, const StationSettings& settings,
               const std::string& willTopic, std::vector<Subscription> subscriptions, Handlers handlers);

    int connectOnce();    // the first address that takes the connection, or the last failure
    int pumpUntilDown();  // how the connection ended
    void waitBeforeRetry();
    std::string failureText(int rc) const;
    void send(const std::string& topic, const std::string& payload, bool retain, const mosquitto_property* props);

    static void onConnect(mosquitto*, void* self, int rc, int flags, const mosquitto_property* props);
    static void onMessage(mosquitto*, void* self, const mosquitto_message* message, const mosquitto_property* props);
    static void onPublish(mosquitto*, void* self, int mid, int reason, const mosquitto_property* props);
    static void onSubscribe(mosquitto*, void* self, int mid, int count, const int* granted,
                            const mosquitto_property* props);
    // Once per topic: the broker refused it, for `reason`.
    void refused(const std::string& topic, const std::string& what, const std::string& reason, bool essential);
    struct Pending {
        std::string topic, payload, correlation;
        bool response = false;
    };
    bool keepForLater(Pending message);  // true: kept (or dropped past the bound), not sent now
    void subscribe(const Subscription& subscription);
    void ready();
    static void onLog(mosquitto*, void* self, int level, const char* text);
    // Another instance of the station's name is connected: this one gives way.
    void putOut();

    const MosquittoLibrary& mq_;
    mosquitto* mosq_;
    const std::string host_;
    const int port_;
    const int keepalive_;
    const std::vector<std::string> addresses_;
    const std::size_t maxPacketSize_;
    const bool mayFallBack_;   // to 3.1.1, when the broker refuses MQTT 5
    std::atomic<int> version_;  // MQTT_PROTOCOL_V5 or MQTT_PROTOCOL_V311
    bool settled_ = false;      // a 3.1.1 connection was accepted: no more turns (run()'s thread only)
    int unansweredV5_ = 0;      // MQTT 5 connections in a row closed without an answer (run()'s thread)
    std::atomic<bool> linkUp_{false};  // accepted by the broker, not lost since
    const std::string username_;
    const std::string station_;
    const std::vector<Subscription> subscriptions_;
    Handlers handlers_;

    std::mutex sentMutex_;  // the fields below: what the broker has yet to acknowledge
    std::map<int, std::string> publishing_;  // by message id, the topic
    std::map<int, Subscription> subscribing_;
    int awaited_ = 0;  // essential subscriptions not granted yet
    std::vector<Pending> pending_;  // results and answers while the link is down
    std::set<std::string> refusedTopics_;

    std::mutex mutex_;  // the fields below
    std::condition_variable wake_;
    bool finishing_ = false;
    bool accepted_ = false;   // the broker accepted this connection
    int refusal_ = 0;         // its refusal's reason code, if it refused
    std::string lastError_;   // the library's last error line in this attempt (TLS)
    std::chrono::seconds delay_{1};

    std::atomic<int> inFlight_{0};

    const std::string instance_;       // this process's id among the station's instances
    const std::string instanceTopic_;  // korvan/STATION/instance
    const std::string willTopic_;      // korvan/STATION/availability
    std::atomic<bool> leaving_{false};  // the station said offline itself
    std::atomic<bool> putOut_{false};
};

}  // namespace korvan::station
