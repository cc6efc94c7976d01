// What `korvan serve` reads from the settings file, beside the console's keys:
//
//   group_dir = "/var/lib/korvan/groups"   # where the group files are (default: here)
//
//   [mqtt]
//   host = "broker.example.org"   # default localhost
//   port = 8883                   # default 1883, or 8883 with TLS
//   station = "lab1"              # default the host name; [a-z0-9_-], 1 to 32 characters
//   username = "lab1"
//   password_file = "/etc/korvan/mqtt.password"   # first line; the file must be mode 0600
//   ca_file = "/etc/korvan/ca.crt"                # TLS; cert_file and key_file for a client certificate
//   keepalive = 60                # seconds
//   insecure = false              # true: no TLS to a host other than this machine
//   allow_all = false             # true: all/set switches devices 0 to 19
//   queue = 100                   # commands waiting at most
//   max_age = 60                  # seconds a command may wait before it expires
//   protocol = "auto"             # "5", "3.1.1", or auto: 5, then 3.1.1 if the broker refuses 5
//   max_packet_size = 65536       # bytes: the largest message the broker may send (MQTT 5)
//
//   [devices]
//   7 = "Pump 1"                  # announced to Home Assistant as a switch
//
// Every key is checked when the station starts; a wrong one stops it with a message that
// names the file and the key.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvan::station {

enum class MqttProtocol { Auto, V5, V311 };

struct StationSettings {
    std::string host = "localhost";
    int port = 1883;
    std::string station;
    std::string username;
    std::string password;  // the password file's first line; wiped once handed to the client
    std::string caFile;
    std::string certFile;
    std::string keyFile;
    int keepalive = 60;
    bool insecure = false;
    bool allowAll = false;
    std::size_t queue = 100;
    std::chrono::milliseconds maxAge{60000};
    MqttProtocol protocol = MqttProtocol::Auto;
    std::size_t maxPacketSize = 64 * 1024;
    // Without TLS the broker must be this machine: its loopback addresses, which the client
    // connects to in place of the host name. Empty with TLS or insecure = true.
    std::vector<std::string> addresses;
    std::filesystem::path groupDir = ".";
    std::map<int, std::string> devices;

    bool tls() const { return !caFile.empty(); }
};

// A station name as topics and ids use it: 1 to 32 of a-z, 0-9, '_' and '-'.
bool isValidStationName(std::string_view name);

// The machine's host name as a station name: lower case, up to the first dot.
std::string hostStationName();

struct SettingsError {
    std::string message;
};

// The station's settings from the file at `path` (a missing file gives the defaults, which
// connect to localhost); `hostName` is the default station name.
std::variant<StationSettings, SettingsError> loadStationSettings(const std::filesystem::path& path,
                                                                 const std::string& hostName);

}  // namespace korvan::station
