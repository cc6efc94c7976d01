/*
 * Loads, checks and saves the program's settings as a TOML table. Reading goes from the file's
 * bytes through an owner and mode check, an ASCII check and the TOML parser to a typed Settings
 * value; the first problem ends it with a message naming the source. Text from elsewhere enters at
 * the parser and skips the file checks. Saving reads the existing table by the same path first,
 * changes only the keys it manages and replaces the file, so a file that cannot be read is not
 * overwritten.
 */
#include "store/Settings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <toml++/toml.h>

#include "store/FileReplace.h"
#include "store/editDistance.h"
#include "platform/readRegularFile.h"

namespace korvan {
namespace {

constexpr int maxScale = 16;
constexpr double maxPortWaitSeconds = 86400;
// A settings file is a few hundred bytes; anything far larger is not one.
constexpr std::size_t maxSettingsSize = 64 * kKiB;

// Either `table` is set, or `error` says why it is not. An empty table is a success, which is how
// a missing file ends up as the defaults.
struct TableResult {
    std::optional<toml::table> table;
    std::string error;
};

// The console's font has ASCII characters only, so the file may hold no others. This also
// keeps the TOML parser away from its faulty handling of some non-ASCII code points.
std::optional<std::string> nonAsciiProblem(std::string_view text, const std::string& source)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The cast matters where char is signed: there the byte 0xC3 would compare as -61 and
        // pass.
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
    // This must run before the parser sees the text.
    if (auto problem = nonAsciiProblem(text, source))
        return {std::nullopt, *problem};
    // The parser reports errors by throwing; they are turned into messages here, so callers deal
    // with results only.
    try {
        return {toml::parse(text, source), {}};
    } catch (const toml::parse_error& e) {
        return {std::nullopt, source + ":" + std::to_string(e.source().begin.line) +
                                  ": not a TOML file: " + std::string(e.description())};
    }
}

// The path as an operator can paste it into a shell.
std::string shellQuoted(const std::string& text)
{
    // Empty text is not plain, so it becomes '' and stays a word of its own in the command.
    // isalnum needs the unsigned cast, since a negative char is outside its domain.
    const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("/._-+,:@%", c) != nullptr;
    });
    if (plain)
        return text;
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds \' and opens
    // it again: it's becomes 'it'\''s'.
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A uid without an entry in the user database is shown as its number, which chown accepts as well.
std::string userName(uid_t uid)
{
    const passwd* entry = ::getpwuid(uid);
    return entry ? entry->pw_name : std::to_string(uid);
}

// Whoever can write the settings chooses the login password, so the file must be the
// user's own (or root's, who can change anything anyway) and writable by its owner only.
std::optional<std::string> guardProblem(const std::filesystem::path& path, uid_t owner, mode_t mode)
{
    const std::string file = shellQuoted(path.string());
    // The effective user counts, since that is whose rights the process acts with.
    const uid_t user = ::geteuid();
    if (owner != user && owner != 0)
        return path.string() + ": the settings file belongs to " + userName(owner) + ", not to " +
               userName(user) + " (whoever owns it chooses the login password); fix it with: sudo chown " +
               userName(user) + " " + file;
    // Only write bits matter here: mode 0644 passes, 0664 is reported for the group, and 0666 for
    // others, which takes precedence in the message.
    if ((mode & (S_IWGRP | S_IWOTH)) != 0)
        return path.string() + ": the settings file is writable by " +
               ((mode & S_IWOTH) != 0 ? "others" : "its group") +
               " (whoever can write it chooses the login password); fix it with: chmod 600 " + file;
    return std::nullopt;
}

// A missing file is an empty table.
TableResult readTable(const std::filesystem::path& path)
{
    SettingsText read = readSettingsText(path);
    if (!read.text)
        return {std::nullopt, read.error};
    return parseTable(*read.text, path.string());
}

// `wanted` completes the sentence "KEY must be ...", so it is a noun phrase such as "a string".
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

// Like readString, but an absent key leaves `out` as it was, so the caller can tell "not set" from
// an empty string.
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

// The console's keys, and the tables that `korvan serve` reads from the same file.
constexpr std::array knownKeys{"password_hash", "port",    "port_wait", "scale", "font_dir", "group_dir",
                               "institution",   "town",    "contact",   "slogan", "mqtt",     "devices"};


// A misspelt key would silently leave its setting at the default, so each one is named.
std::vector<std::string> unknownKeyWarnings(const toml::table& table, const std::string& source)
{
    // Collecting line and message as a pair lets the sort below put the warnings in the order of
    // the file.
    std::vector<std::pair<std::uint32_t, std::string>> found;  // by line: the table is sorted by key
    for (const auto& [key, node] : table) {
        const std::string_view name = key.str();
        if (std::find(knownKeys.begin(), knownKeys.end(), name) != knownKeys.end())
            continue;
        // On a tie min_element keeps the first, so the order of knownKeys decides which name is
        // suggested.
        const char* nearest = *std::min_element(knownKeys.begin(), knownKeys.end(), [name](const char* x, const char* y) {
            return editDistance(name, x) < editDistance(name, y);
        });
        const std::uint32_t line = key.source().begin.line;
        found.emplace_back(line, source + ":" + std::to_string(line) + ": unknown setting \"" + std::string(name) +
                                     "\" is ignored (the nearest known one is \"" + nearest + "\")");
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> warnings;
    for (auto& entry : found)
        warnings.push_back(std::move(entry.second));
    return warnings;
}

// [devices]: device numbers (0 to 32767) as keys, names of 1 to 100 characters as values.
std::optional<std::string> readDevices(const toml::table& table, const std::string& path, std::map<int, std::string>& devices)
{
    const toml::node* node = table.get("devices");
    if (!node)
        return std::nullopt;
    if (!node->is_table())
        return path + ": devices must be a table of device numbers and names ([devices] 7 = \"Pump 1\")";
    for (const auto& [key, value] : *node->as_table()) {
        const std::string_view number = key.str();
        // The length test comes before stoi, so at most five digits are converted and 99999 is the
        // largest value it sees; that cannot overflow an int. Signs and blanks fail the digit
        // test. Leading zeros pass: "007" is device 7.
        if (number.empty() || number.size() > 5 || number.find_first_not_of("0123456789") != std::string_view::npos ||
            std::stoi(std::string(number)) > 32767)
            return path + ": [devices] \"" + std::string(number) + "\" is not a device number (0 to 32767)";
        if (!value.is_string() || value.as_string()->get().empty() ||
            value.as_string()->get().size() > maxDeviceNameLength)
            return path + ": [devices] " + std::string(number) + " must be a name of 1 to 100 characters";
        devices[std::stoi(std::string(number))] = value.as_string()->get();
    }
    return std::nullopt;
}

// Keys that are absent keep the defaults that Settings starts with. The first bad key ends the
// reading with an error and no settings, so a caller never gets a half-filled value. Unknown keys
// lead only to warnings.
SettingsResult settingsFromTable(const toml::table& table, const std::string& path)
{
    Settings settings;
    if (!readOptionalString(table, "password_hash", settings.passwordHash))
        return {std::nullopt, keyError(path, "password_hash", "a string"), {}};
    // From here on "no password" has a single form, none, whether the key was absent or empty.
    if (settings.passwordHash && settings.passwordHash->empty())
        settings.passwordHash.reset();
    if (!readString(table, "port", settings.port))
        return {std::nullopt, keyError(path, "port", "a string"), {}};
    if (const toml::node* wait = table.get("port_wait")) {
        // Both 30 and 2.5 are accepted. value_exact<double> does not convert a TOML integer, hence
        // the separate branch for it.
        const std::optional<double> value = wait->is_integer() ? std::optional<double>(static_cast<double>(*wait->value<std::int64_t>()))
                                                               : wait->value_exact<double>();
        // The range is tested as a negated "inside", because TOML allows nan: every comparison
        // with it is false, so it is rejected here. "Below 0 or above the maximum" would let it
        // through.
        if (!value || !(*value >= 0 && *value <= maxPortWaitSeconds))
            return {std::nullopt, keyError(path, "port_wait", "a number of seconds from 0 to 86400"), {}};
        // Adding 0.5 before the cast rounds to the nearest millisecond: 0.0127 s gives 12.7, then
        // 13.2, then 13 ms. The range check above keeps the product small enough for the cast.
        settings.portWait = std::chrono::milliseconds(static_cast<std::int64_t>(*value * 1000 + 0.5));
    }
    if (const toml::node* scale = table.get("scale")) {
        // value_exact takes integers only, so 2.0 is refused just as "2" is.
        const std::optional<std::int64_t> value = scale->value_exact<std::int64_t>();
        if (!value || *value < 1 || *value > maxScale)
            return {std::nullopt, keyError(path, "scale", "a whole number from 1 to 16"), {}};
        settings.scale = static_cast<int>(*value);
    }
    if (!readOptionalString(table, "font_dir", settings.fontDir))
        return {std::nullopt, keyError(path, "font_dir", "a string"), {}};
    // An empty path is an error here, while font_dir may be empty.
    if (!readOptionalString(table, "group_dir", settings.groupDir) || (settings.groupDir && settings.groupDir->empty()))
        return {std::nullopt, keyError(path, "group_dir", "the path of a directory"), {}};
    // Each pair points at the field inside `settings`, so readString fills it in place.
    for (auto [key, field] : {std::pair{"institution", &settings.institution},
                              std::pair{"town", &settings.town},
                              std::pair{"contact", &settings.contact},
                              std::pair{"slogan", &settings.slogan}}) {
        if (!readString(table, key, *field))
            return {std::nullopt, keyError(path, key, "a string"), {}};
    }
    if (auto error = readDevices(table, path, settings.devices))
        return {std::nullopt, *error, {}};
    return {std::move(settings), {}, unknownKeyWarnings(table, path)};
}

}  // namespace

std::string fitText(std::string text, std::size_t length)
{
    // With length 8, "HOME" gains four blanks and a ninth character would be cut off.
    text.resize(length, ' ');
    return text;
}

std::filesystem::path defaultSettingsPath()
{
    std::filesystem::path base;
    // A relative or empty XDG_CONFIG_HOME is ignored, as the XDG rules ask; otherwise the settings
    // would depend on the working directory.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !home[0]) {
            // Without a usable HOME the user database supplies the directory, and failing that the
            // working directory is used. The entry belongs to the C library, so its text is copied
            // into `base` right away.
            const passwd* entry = ::getpwuid(::getuid());
            home = entry ? entry->pw_dir : ".";
        }
        base = std::filesystem::path(home) / ".config";
    }
    return base / "korvan" / "korvan.toml";
}

SettingsText readSettingsText(const std::filesystem::path& path)
{
    FileRead read = readRegularFile(path, maxSettingsSize);
    // Checked before `bytes`, so that a missing file counts as empty text and not as a read error.
    if (read.missing)
        return {std::string(), {}};
    if (!read.bytes)
        return {std::nullopt, read.error};
    // The owner and mode of the very file the bytes came from: a check by path could see
    // another file than the one read, when a link is switched in between.
    if (auto problem = guardProblem(path, read.owner, read.mode))
        return {std::nullopt, *problem};
    return {std::move(read.bytes), {}};
}

SettingsResult parseSettings(std::string_view text, const std::string& source)
{
    // `source` appears in messages only; nothing is opened under that name.
    const TableResult parsed = parseTable(text, source);
    return parsed.table ? settingsFromTable(*parsed.table, source) : SettingsResult{std::nullopt, parsed.error, {}};
}

SettingsResult loadSettings(const std::filesystem::path& path)
{
    const TableResult read = readTable(path);
    return read.table ? settingsFromTable(*read.table, path.string()) : SettingsResult{std::nullopt, read.error, {}};
}

std::optional<std::string> saveSettings(const std::filesystem::path& path, const Settings& settings)
{
    // Starting from the file's own table is what keeps unknown keys. It also keeps [devices] as
    // the file has it, since no line below writes settings.devices.
    TableResult read = readTable(path);
    if (!read.table)
        return read.error + " (not overwritten)";
    toml::table& table = *read.table;

    const Settings defaults;
    // Erasing matters as much as writing: a setting put back to its default must lose the old key,
    // or the next load would bring the old value back.
    auto put = [&table](const char* key, const auto& value, bool isDefault) {
        if (isDefault)
            table.erase(key);
        else
            table.insert_or_assign(key, value);
    };
    // For an unset optional the value_or argument is only a placeholder: the flag is then true and
    // the key is erased.
    put("password_hash", settings.passwordHash.value_or(""), !settings.passwordHash);
    put("port", settings.port, settings.port == defaults.port);
    // Whole seconds are written as an integer, others as a fraction: 5000 ms becomes 5 and 2500 ms
    // becomes 2.5. The default of 30 s is a whole number, so the fractional branch can never hold
    // it and passes false.
    if (settings.portWait.count() % 1000 == 0)
        put("port_wait", static_cast<std::int64_t>(settings.portWait.count() / 1000), settings.portWait == defaults.portWait);
    else
        put("port_wait", static_cast<double>(settings.portWait.count()) / 1000, false);
    put("scale", static_cast<std::int64_t>(settings.scale.value_or(0)), !settings.scale);
    put("font_dir", settings.fontDir.value_or(""), !settings.fontDir);
    put("group_dir", settings.groupDir.value_or(""), !settings.groupDir);
    put("institution", settings.institution, settings.institution == defaults.institution);
    put("town", settings.town, settings.town == defaults.town);
    put("contact", settings.contact, settings.contact == defaults.contact);
    put("slogan", settings.slogan, settings.slogan == defaults.slogan);

    // A settings file that is a symbolic link (into a dotfiles repository, say) stays one:
    // the file it points to is replaced.
    std::filesystem::path target = path;
    std::error_code error;
    if (std::filesystem::is_symlink(path, error)) {
        // canonical follows a chain of links to its end and fails when the final file does not
        // exist, so a dangling link stops the save here.
        target = std::filesystem::canonical(path, error);
        if (error)
            return path.string() + ": a symbolic link to a file that cannot be reached: " + error.message() +
                   " (not overwritten)";
    }

    // Create the missing directories one by one, each private to the user.
    const std::filesystem::path dir = target.parent_path();
    std::filesystem::path partial;
    // For /home/u/.config/korvan this tries /, /home, /home/u and so on. EEXIST is the normal case
    // for the upper ones and leaves their modes alone. A bare file name has an empty parent, so
    // the loop does nothing.
    for (const auto& part : dir) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return partial.string() + ": cannot create the directory: " + std::strerror(errno);
    }

    std::ostringstream text;
    text << table << '\n';
    // Mode 0600 has no write bit for group or others, so the new file passes the mode test of
    // guardProblem at the next load.
    return replaceFile(target, text.str(), 0600);
}

}  // namespace korvan
