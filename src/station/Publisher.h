// The station's way out to the broker: every message goes with QoS 1. Safe to call from any
// thread; a message that cannot go out now (no connection) is the publisher's to keep or
// drop: the station republishes its retained state at every connection.
#pragma once

#include <string>

namespace korvan::station {

class Publisher {
public:
    virtual ~Publisher() = default;
    virtual void publish(const std::string& topic, const std::string& payload, bool retain) = 0;
    // An answer to a request that named its response topic: not retained, with the
    // request's correlation data (MQTT 5).
    virtual void respond(const std::string& topic, const std::string& payload, const std::string& correlation) = 0;
};

}  // namespace korvan::station
