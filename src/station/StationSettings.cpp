/*
 * Turns the settings file into a checked StationSettings, or into one message about the first
 * problem met. loadStationSettings reads the text once; the console's parser judges that text
 * first, then it is parsed again here and handed to readMqtt and readDevices. readMqtt collects
 * single values through a Reader before it checks the rules that join several keys, and only then
 * looks at certificate and password files. The helpers return an optional text in which no value
 * means success, and any error drops the half-filled settings.
 */
#include "station/StationSettings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include <toml++/toml.h>

#include "station/brokerAddresses.h"
#include "store/Settings.h"

namespace korvan::station {
namespace {

// The messages in readDevices spell out this limit and the next one as numbers, so they have to
// change together.
constexpr int kMaxDevice = 32767;
constexpr std::size_t kMaxDeviceName = 100;
// Counts the bytes before the line feed, a carriage return included.
constexpr std::size_t kMaxPasswordBytes = 4096;

// readMqtt refuses a key that is not listed here before it reads any value, so a new key needs an
// entry here as well as the code that reads it.
const std::set<std::string_view> kMqttKeys = {"host",     "port",      "station",  "username",  "password_file",
                                              "ca_file",  "cert_file", "key_file", "keepalive", "insecure",
                                              "allow_all", "queue",    "max_age",   "max_packet_size",
                                              "protocol"};

// Reads typed values from one table and remembers the first error. After an error find() returns
// null for every key, so the calls that follow change nothing and the caller can ask for many keys
// in a row and look at `error` once. The table is held by reference and must outlive the Reader.
class Reader {
public:
    Reader(const toml::table& table, std::string where) : table_(table), where_(std::move(where)) {}

    std::optional<std::string> error;

    // A missing key leaves `out` alone, which is how the defaults in StationSettings survive. An
    // empty text is an error, not a way to ask for the default.
    void text(const char* key, std::string& out)
    {
        if (const toml::node* node = find(key)) {
            if (!node->is_string() || node->as_string()->get().empty())
                return fail(key, "a text that is not empty");
            out = node->as_string()->get();
        }
    }

    void flag(const char* key, bool& out)
    {
        if (const toml::node* node = find(key)) {
            if (!node->is_boolean())
                return fail(key, "true or false");
            out = node->as_boolean()->get();
        }
    }

    // Returns whether the key was there.
    bool whole(const char* key, long long low, long long high, long long& out)
    {
        const toml::node* node = find(key);
        if (!node)
            return false;
        // value_exact converts nothing: port = 1883.0 or port = "1883" gives no value here and is
        // reported like a number out of range.
        const std::optional<std::int64_t> value = node->value_exact<std::int64_t>();
        if (!value || *value < low || *value > high)
            fail(key, ("a whole number from " + std::to_string(low) + " to " + std::to_string(high)).c_str());
        else
            out = *value;
        // Also true for a bad value, when `out` keeps what it held: port = 70000 sets the error
        // and returns true. Callers must therefore check `error` before they rely on what they
        // copied.
        return true;
    }

    void seconds(const char* key, double low, double high, std::chrono::milliseconds& out)
    {
        const toml::node* node = find(key);
        if (!node)
            return;
        std::optional<double> value;
        if (node->is_integer())
            value = static_cast<double>(node->as_integer()->get());
        else if (node->is_floating_point())
            value = node->as_floating_point()->get();
        // Written as a negated "inside the range" because TOML allows nan, which compares false
        // with everything and would slip through a test for "outside the range".
        if (!value || !(*value >= low && *value <= high))
            return fail(key, "a number of seconds, more than 0 and at most 86400");
        // Adding 0.5 rounds to the nearest millisecond instead of cutting: 0.0016 becomes 2.1 and
        // then 2 ms. The smallest value max_age accepts, 0.001, gives 1 ms, so the result is not
        // zero.
        out = std::chrono::milliseconds(static_cast<long long>(*value * 1000 + 0.5));
    }

    void fail(const std::string& key, const std::string& wanted)
    {
        // The first error stays, so the message is about the first bad key in the order the caller
        // asks, not in the order of the file.
        if (!error)
            error = where_ + key + " must be " + wanted;
    }

private:
    const toml::node* find(const char* key) const { return error ? nullptr : table_.get(key); }

    const toml::table& table_;
    std::string where_;
};

// The password is the file's first line. The file must be a regular file that only its owner
// may read or write, as ssh asks of a private key: a password others can read is no secret.
std::optional<std::string> readPasswordFile(const std::string& path, std::string& password)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. Type and mode are then checked on the open
    // descriptor, so the file checked is the file read even if the path is replaced meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return "password_file " + path + ": cannot open: " + std::strerror(errno);
    struct stat st {};
    std::optional<std::string> problem;
    if (::fstat(fd, &st) != 0)
        problem = "password_file " + path + ": " + std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        problem = "password_file " + path + " is not a regular file";
    else if ((st.st_mode & 077) != 0) {
        char mode[8];
        // The mask drops the file type bits: a regular file with st_mode 0100640 is shown as 0640.
        // That one is refused because 0640 & 077 is 040; 0600 and 0400 give 0 and pass.
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        problem = "password_file " + path + " may be read or changed by others (mode " + mode +
                  "): make it private with chmod 600 " + path;
    }
    if (!problem) {
        // The buffer has its full size before the first read, so it never grows and leaves a copy
        // of the password in freed memory. The one byte above the limit tells a password of
        // exactly 4096 bytes from a longer one.
        password.assign(kMaxPasswordBytes + 1, '\0');
        std::size_t got = 0;
        // read() may deliver less than was asked for, so this goes on until the end of the file or
        // a full buffer.
        for (ssize_t n; got < password.size() && (n = ::read(fd, password.data() + got, password.size() - got)) != 0;) {
            if (n < 0) {
                // A signal came before any byte did; `got` is unchanged and the same read is made
                // again.
                if (errno == EINTR)
                    continue;
                problem = "password_file " + path + ": cannot read: " + std::strerror(errno);
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        // Without a line feed find() gives npos and `got` is the smaller. For "abc\nxyz" `got` is
        // 7 and `end` is 3.
        const std::size_t end = std::min(got, password.find('\n'));
        if (!problem && end > kMaxPasswordBytes)
            problem = "password_file " + path + ": the password is longer than 4096 bytes";
        const std::size_t keep = problem ? 0 : end;
        // Wipes what follows the first line, or everything after a problem. This has to come
        // before resize(), which only moves the end and would leave the bytes in memory;
        // explicit_bzero is a call the optimizer may not drop.
        explicit_bzero(password.data() + keep, password.size() - keep);
        password.resize(keep);
        // Accepts a file with Windows line ends: "secret\r\n" gives "secret".
        if (!password.empty() && password.back() == '\r')
            password.pop_back();
        if (!problem && password.empty())
            problem = "password_file " + path + " holds no password on its first line";
    }
    ::close(fd);
    return problem;
}

std::optional<std::string> readableFile(const char* key, const std::string& path)
{
    // An empty path is a key that was not set, and passes. access() asks with the real user's
    // rights, and whether the file holds a usable certificate or key is not looked at here.
    if (path.empty() || ::access(path.c_str(), R_OK) == 0)
        return std::nullopt;
    return std::string(key) + " " + path + ": " + std::strerror(errno);
}

std::optional<int> deviceKey(std::string_view key)
{
    // Five digits at most keep std::stoi far from overflow: 99999 is the largest value it can get,
    // and the limit is compared afterwards. Signs and spaces are refused, while leading zeros
    // pass, so "007" is device 7.
    if (key.empty() || key.size() > 5 || key.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    const int value = std::stoi(std::string(key));
    return value <= kMaxDevice ? std::optional<int>(value) : std::nullopt;
}

std::optional<std::string> readDevices(const toml::table& root, const std::string& source,
                                       std::map<int, std::string>& devices)
{
    const toml::node* node = root.get("devices");
    // The table is optional; without it no device has a name and `devices` stays empty.
    if (!node)
        return std::nullopt;
    if (!node->is_table())
        return source + ": devices must be a table of device numbers and names ([devices] 7 = \"Pump 1\")";
    for (const auto& [key, value] : *node->as_table()) {
        const std::optional<int> device = deviceKey(key.str());
        if (!device)
            return source + ": [devices] \"" + std::string(key.str()) + "\" is not a device number (0 to 32767)";
        if (!value.is_string() || value.as_string()->get().empty() ||
            value.as_string()->get().size() > kMaxDeviceName)
            return source + ": [devices] " + std::string(key.str()) + " must be a name of 1 to 100 characters";
        devices[*device] = value.as_string()->get();
    }
    return std::nullopt;
}

std::optional<std::string> readMqtt(const toml::table& root, const std::string& source, const std::string& hostName,
                                    StationSettings& s)
{
    const toml::node* node = root.get("mqtt");
    // Stands in when the file has no [mqtt] table, so that the defaults go through the same checks
    // as written values. `mqtt` may refer to it, so it has to live as long as the function runs.
    const toml::table empty;
    if (node && !node->is_table())
        return source + ": mqtt must be a table ([mqtt])";
    const toml::table& mqtt = node ? *node->as_table() : empty;
    for (const auto& [key, value] : mqtt)
        if (!kMqttKeys.contains(key.str()))
            return source + ": [mqtt] has no key \"" + std::string(key.str()) + "\"";

    Reader r(mqtt, source + ": [mqtt] ");
    std::string passwordFile;
    // Empty means "not set" further down, where the host name takes its place.
    s.station.clear();
    r.text("host", s.host);
    r.text("station", s.station);
    r.text("username", s.username);
    r.text("password_file", passwordFile);
    r.text("ca_file", s.caFile);
    r.text("cert_file", s.certFile);
    r.text("key_file", s.keyFile);
    r.flag("insecure", s.insecure);
    r.flag("allow_all", s.allowAll);
    long long number = 0;
    // Remembered because s.port alone cannot tell a written 1883 from the default 1883, and only
    // the default may move to the TLS port.
    const bool portGiven = r.whole("port", 1, 65535, number);
    if (portGiven)
        s.port = static_cast<int>(number);
    if (r.whole("keepalive", 5, 65535, number))
        s.keepalive = static_cast<int>(number);
    if (r.whole("queue", 1, 100000, number))
        s.queue = static_cast<std::size_t>(number);
    r.seconds("max_age", 0.001, 86400, s.maxAge);
    // At least room for a command and a long topic; at most what MQTT can carry.
    if (r.whole("max_packet_size", 1024, 268435455, number))
        s.maxPacketSize = static_cast<std::size_t>(number);
    // Has to come before the checks below: after an error the later keys were not read, and
    // `number` may have been copied from an earlier key.
    if (r.error)
        return r.error;
    // Read without the Reader because the version may be a text or a number: "5" and 5 mean the
    // same. 3.1.1 is no TOML number, so it comes only as a text.
    if (const toml::node* protocol = mqtt.get("protocol")) {
        const std::optional<std::string> text = protocol->value<std::string>();
        const std::optional<std::int64_t> number = protocol->value_exact<std::int64_t>();
        if (text == "auto")
            s.protocol = MqttProtocol::Auto;
        else if (text == "5" || number == 5)
            s.protocol = MqttProtocol::V5;
        else if (text == "3.1.1")
            s.protocol = MqttProtocol::V311;
        else
            return source + ": [mqtt] protocol must be \"auto\", \"5\" or \"3.1.1\"";
    }

    const std::string where = source + ": [mqtt] ";
    // A host name that does not fit is reported as a missing station, since that is the key the
    // user can set. An empty host name, which hostStationName() returns on failure, ends here too.
    if (s.station.empty()) {
        s.station = hostName;
        if (!isValidStationName(s.station))
            return where + "station is not set, and the host name \"" + hostName +
                   "\" is no station name: set station to 1 to 32 of a-z, 0-9, _ and -";
    } else if (!isValidStationName(s.station)) {
        return where + "station \"" + s.station + "\" must be 1 to 32 of a-z, 0-9, _ and -";
    }
    // tls() looks at ca_file, so this must follow its reading. A port given in the file is kept.
    if (!portGiven && s.tls())
        s.port = 8883;
    if (!s.tls() && (!s.certFile.empty() || !s.keyFile.empty()))
        return where + "cert_file and key_file are for TLS: set ca_file too";
    // True when exactly one of the two is set.
    if (s.certFile.empty() != s.keyFile.empty())
        return where + "cert_file and key_file go together";
    // loopbackAddresses looks the name up, so this start can wait for the resolver, and a host
    // that cannot be resolved is an error here.
    if (!s.tls() && !s.insecure) {
        auto local = loopbackAddresses(s.host);
        if (auto* notLocal = std::get_if<NotLocal>(&local))
            return where + "host \"" + s.host + "\" without TLS must be this machine, but " + notLocal->why +
                   ": the password and every command would cross the network readable and changeable by anyone "
                   "on the way. Set ca_file (TLS), or insecure = true on a network you trust";
        s.addresses = std::move(std::get<std::vector<std::string>>(local));
    }
    if (!passwordFile.empty() && s.username.empty())
        return where + "password_file needs a username";
    for (const auto& [key, path] : {std::pair{"ca_file", &s.caFile}, std::pair{"cert_file", &s.certFile},
                                    std::pair{"key_file", &s.keyFile}})
        if (auto problem = readableFile(key, *path))
            return where + *problem;
    // Comes last, so that a mistake in any other [mqtt] key is reported before the password is in
    // memory.
    if (!passwordFile.empty())
        if (auto problem = readPasswordFile(passwordFile, s.password))
            return where + *problem;
    return std::nullopt;
}

}  // namespace

bool isValidStationName(std::string_view name)
{
    return !name.empty() && name.size() <= 32 &&
           std::all_of(name.begin(), name.end(), [](char c) {
               // Plain ranges instead of islower() and isdigit(), so the locale has no say in what
               // a topic may contain.
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
           });
}

std::string hostStationName()
{
    // Zeroed and offered one byte short, so the text ends in a null even if the system cuts a long
    // name.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    std::string text(name);
    // Without a dot find() gives npos and the whole name stays. "Lab1.example.org" becomes "Lab1"
    // here and "lab1" after the loop.
    text = text.substr(0, text.find('.'));
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::variant<StationSettings, SettingsError> loadStationSettings(const std::filesystem::path& path,
                                                                 const std::string& hostName)
{
    StationSettings s;
    // One reading of the file, checked as the console checks it (who may write it), then
    // the console's rules for what it may hold.
    const SettingsText file = readSettingsText(path);
    if (!file.text)
        return SettingsError{file.error};
    // Only the verdict of the console's parser is used; the station's values come from the parse
    // below.
    if (const SettingsResult console = parseSettings(*file.text, path.string()); !console)
        return SettingsError{console.error};
    toml::table root;
    try {
        root = toml::parse(*file.text, path.string());
    } catch (const toml::parse_error& e) {
        return SettingsError{path.string() + ": not a TOML file: " + std::string(e.description())};
    }
    const std::string source = path.string();
    if (const toml::node* dir = root.get("group_dir")) {
        if (!dir->is_string() || dir->as_string()->get().empty())
            return SettingsError{source + ": group_dir must be the name of a directory"};
        s.groupDir = dir->as_string()->get();
    }
    if (auto error = readMqtt(root, source, hostName, s))
        return SettingsError{*error};
    if (auto error = readDevices(root, source, s.devices))
        return SettingsError{*error};
    return s;
}

}  // namespace korvan::station
