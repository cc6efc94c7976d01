/*
 * Reads the TOML settings file into a Settings value and writes one back. Text passes the ASCII
 * check, then the parser, then settingsFromTable, which checks type and range key by key; the
 * first problem ends the reading with a message naming the source. saveSettings takes the same
 * path as far as the parsed table, changes only the keys it knows in it and replaces the file, so
 * other keys in the file survive a save.
 */
#include "korvan/Settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include <toml++/toml.h>

#include "korvan/FileReplace.h"
#include "platform/readRegularFile.h"

namespace korvan {
namespace {

constexpr int maxScale = 16;
constexpr double maxPortWaitSeconds = 86400;
// A settings file is a few hundred bytes; anything far larger is not one.
constexpr std::size_t maxSettingsSize = 64 * kKiB;

// Either table is set or error says why not; callers test table.
struct TableResult {
    std::optional<toml::table> table;
    std::string error;
};

// The console's font has ASCII characters only, so the file may hold no others. This also
// keeps the TOML parser away from its faulty handling of some non-ASCII code points.
std::optional<std::string> nonAsciiProblem(std::string_view text, const std::string& source)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) {
            const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(i), '\n');
            return source + ":" + std::to_string(line) +
                   ": only ASCII characters are allowed (the console's font has no others)";
        }
    }
    return std::nullopt;
}

TableResult parseTable(std::string_view text, const std::string& source)
{
    if (auto problem = nonAsciiProblem(text, source))
        return {std::nullopt, *problem};
    try {
        return {toml::parse(text, source), {}};
    } catch (const toml::parse_error& e) {
        return {std::nullopt, source + ":" + std::to_string(e.source().begin.line) +
                                  ": not a TOML file: " + std::string(e.description())};
    }
}

// A missing file is an empty table.
TableResult readTable(const std::filesystem::path& path)
{
    const FileRead read = readRegularFile(path, maxSettingsSize);
    // This lets a first start load the defaults and a first save begin from nothing, while a file
    // that exists but cannot be read stays an error.
    if (read.missing)
        return {toml::table{}, {}};
    if (!read.bytes)
        return {std::nullopt, read.error};
    return parseTable(*read.bytes, path.string());
}

std::string keyError(const std::string& source, const char* key, const char* wanted)
{
    return source + ": " + key + " must be " + wanted;
}

// Reads a string key into `out` when present; false when present with another type.
bool readString(const toml::table& table, const char* key, std::string& out)
{
    const toml::node* node = table.get(key);
    if (!node)
        return true;
    if (!node->is_string())
        return false;
    out = node->as_string()->get();
    return true;
}

// Like readString, but an absent key leaves `out` without a value, which keeps "not set" apart
// from an empty string.
bool readOptionalString(const toml::table& table, const char* key, std::optional<std::string>& out)
{
    const toml::node* node = table.get(key);
    if (!node)
        return true;
    if (!node->is_string())
        return false;
    out = node->as_string()->get();
    return true;
}

SettingsResult settingsFromTable(const toml::table& table, const std::string& path)
{
    // Starts from the defaults, so a key missing from the table keeps its default value.
    Settings settings;
    if (!readOptionalString(table, "password_hash", settings.passwordHash))
        return {std::nullopt, keyError(path, "password_hash", "a string")};
    // An empty hash counts as no password set, the same as a missing key.
    if (settings.passwordHash && settings.passwordHash->empty())
        settings.passwordHash.reset();
    if (!readString(table, "port", settings.port))
        return {std::nullopt, keyError(path, "port", "a string")};
    if (const toml::node* wait = table.get("port_wait")) {
        // TOML keeps integers and floats apart, and value_exact<double> takes floats only, so an
        // integer such as 5 is converted by hand. A string or boolean gives no value and is
        // refused below.
        const std::optional<double> value = wait->is_integer() ? std::optional<double>(static_cast<double>(*wait->value<std::int64_t>()))
                                                               : wait->value_exact<double>();
        // Written as a negated range test so that NaN, which TOML allows and which fails every
        // comparison, is refused too.
        if (!value || !(*value >= 0 && *value <= maxPortWaitSeconds))
            return {std::nullopt, keyError(path, "port_wait", "a number of seconds from 0 to 86400")};
        // Rounded to the nearest millisecond: 0.0126 s becomes 12.6 + 0.5 = 13.1, cut to 13 ms.
        // The range check above keeps the conversion to an integer within bounds.
        settings.portWait = std::chrono::milliseconds(static_cast<std::int64_t>(*value * 1000 + 0.5));
    }
    if (const toml::node* scale = table.get("scale")) {
        // Takes integers only: 2 is accepted, 2.0 is refused.
        const std::optional<std::int64_t> value = scale->value_exact<std::int64_t>();
        if (!value || *value < 1 || *value > maxScale)
            return {std::nullopt, keyError(path, "scale", "a whole number from 1 to 16")};
        settings.scale = static_cast<int>(*value);
    }
    if (!readOptionalString(table, "font_dir", settings.fontDir))
        return {std::nullopt, keyError(path, "font_dir", "a string")};
    for (auto [key, field] : {std::pair{"institution", &settings.institution},
                              std::pair{"town", &settings.town},
                              std::pair{"contact", &settings.contact},
                              std::pair{"slogan", &settings.slogan}}) {
        if (!readString(table, key, *field))
            return {std::nullopt, keyError(path, key, "a string")};
    }
    return {std::move(settings), {}};
}

}  // namespace

std::string fitText(std::string text, std::size_t length)
{
    // Gives exactly `length` characters: "abc" at 5 gains two spaces, at 2 it becomes "ab".
    text.resize(length, ' ');
    return text;
}

std::filesystem::path defaultSettingsPath()
{
    std::filesystem::path base;
    // Only an absolute XDG_CONFIG_HOME counts. Otherwise HOME is used, then the user's entry in
    // the password database, then the working directory.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !home[0]) {
            const passwd* entry = ::getpwuid(::getuid());
            home = entry ? entry->pw_dir : ".";
        }
        base = std::filesystem::path(home) / ".config";
    }
    return base / "korvan" / "korvan.toml";
}

SettingsResult parseSettings(std::string_view text, const std::string& source)
{
    const TableResult parsed = parseTable(text, source);
    return parsed.table ? settingsFromTable(*parsed.table, source) : SettingsResult{std::nullopt, parsed.error};
}

SettingsResult loadSettings(const std::filesystem::path& path)
{
    const TableResult read = readTable(path);
    return read.table ? settingsFromTable(*read.table, path.string()) : SettingsResult{std::nullopt, read.error};
}

std::optional<std::string> saveSettings(const std::filesystem::path& path, const Settings& settings)
{
    TableResult read = readTable(path);
    // A file that cannot be read or parsed is left as it is, since writing now would lose whatever
    // it holds.
    if (!read.table)
        return read.error + " (not overwritten)";
    toml::table& table = *read.table;

    const Settings defaults;
    // A setting at its default is removed from the table rather than written, so the file names
    // only what differs. The value is evaluated even when it is then dropped, which is why the
    // optional settings below need a value_or.
    auto put = [&table](const char* key, const auto& value, bool isDefault) {
        if (isDefault)
            table.erase(key);
        else
            table.insert_or_assign(key, value);
    };
    put("password_hash", settings.passwordHash.value_or(""), !settings.passwordHash);
    put("port", settings.port, settings.port == defaults.port);
    // Whole seconds are written as an integer, anything else as a float: 3000 ms gives 3, 1500 ms
    // gives 1.5. settingsFromTable reads both forms back to the same number of milliseconds.
    if (settings.portWait.count() % 1000 == 0)
        put("port_wait", static_cast<std::int64_t>(settings.portWait.count() / 1000), settings.portWait == defaults.portWait);
    else
        put("port_wait", static_cast<double>(settings.portWait.count()) / 1000, false);
    // The 0, which settingsFromTable would refuse, never reaches the file: it stands in only when
    // scale is unset, and then the key is erased.
    put("scale", static_cast<std::int64_t>(settings.scale.value_or(0)), !settings.scale);
    put("font_dir", settings.fontDir.value_or(""), !settings.fontDir);
    put("institution", settings.institution, settings.institution == defaults.institution);
    put("town", settings.town, settings.town == defaults.town);
    put("contact", settings.contact, settings.contact == defaults.contact);
    put("slogan", settings.slogan, settings.slogan == defaults.slogan);

    // Create the missing directories one by one, each private to the user.
    const std::filesystem::path dir = path.parent_path();
    std::filesystem::path partial;
    // For /a/b this tries "/", "/a" and "/a/b" in turn. EEXIST is the usual answer for the upper
    // ones, and directories already there keep their mode.
    for (const auto& part : dir) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return partial.string() + ": cannot create the directory: " + std::strerror(errno);
    }

    std::ostringstream text;
    text << table << '\n';
    return replaceFile(path, text.str(), 0600);
}

}  // namespace korvan
