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
// finish() ends the loop cleanly: what is still on its way out (the station's `offline`) is
// delivered first, for a few seconds at most, then the client disconnects.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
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
    };

    // Takes the password out of `settings` (and wipes it there).
    static std::variant<std::unique_ptr<MqttClient>, std::string> create(StationSettings& settings,
                                                                           const std::string& willTopic,
                                                                           const std::string& subscription,
                                                                           Handlers handlers);
    ~MqttClient() override;
    MqttClient(const MqttClient&) = delete;
    MqttClient& operator=(const MqttClient&) = delete;

    void publish(const std::string& topic, const std::string& payload, bool retain) override;

    void run();
    void finish();

private:
    MqttClient(const MosquittoLibrary& mq, mosquitto* mosq, const StationSettings& settings, std::string subscription,
               Handlers handlers);

    int connectOnce();    // the first address that takes the connection, or the last failure
    int pumpUntilDown();  // how the connection ended
    void waitBeforeRetry();
    std::string failureText(int rc) const;

    static void onConnect(mosquitto*, void* self, int rc, int flags, const mosquitto_property* props);
    static void onMessage(mosquitto*, void* self, const mosquitto_message* message, const mosquitto_property* props);
    static void onPublish(mosquitto*, void* self, int mid);
    static void onLog(mosquitto*, void* self, int level, const char* text);

    const MosquittoLibrary& mq_;
    mosquitto* mosq_;
    const std::string host_;
    const int port_;
    const int keepalive_;
    const std::vector<std::string> addresses_;
    const std::size_t maxPacketSize_;
    const std::string subscription_;
    Handlers handlers_;

    std::mutex mutex_;  // the fields below
    std::condition_variable wake_;
    bool finishing_ = false;
    bool accepted_ = false;   // the broker accepted this connection
    int refusal_ = 0;         // its refusal's reason code, if it refused
    std::string lastError_;   // the library's last error line in this attempt (TLS)
    std::chrono::seconds delay_{1};

    std::atomic<int> inFlight_{0};
};

}  // namespace korvan::station
