// The settings file: a small TOML table in $XDG_CONFIG_HOME/korvan/korvan.toml (or the file
// given with --config). Keys: password_hash, port, port_wait, scale, font_dir, group_dir,
// institution, town, contact, slogan, and the table [devices] of device names (7 = "Pump 1").
// Keys this program does not know are kept when it rewrites the file.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvan {

// The main screen shows these texts at fixed lengths; fitText pads or cuts to them.
inline constexpr std::size_t institutionLength = 35;
inline constexpr std::size_t townLength = 8;
inline constexpr std::size_t contactLength = 17;
inline constexpr std::size_t sloganLength = 65;

inline constexpr const char* defaultInstitution = "KORVAN EQUIPMENT CONTROL CENTRE";
inline constexpr const char* defaultTown = "HOMEBASE";
inline constexpr const char* defaultContact = "korvan operators";
inline constexpr const char* defaultSlogan =
    "Switch only what you have checked: every pulse reaches the plant.";
static_assert(std::char_traits<char>::length(defaultSlogan) == sloganLength);

struct Settings {
    std::optional<std::string> passwordHash;  // Argon2id, as crypto_pwhash_str writes it
    std::string port = "auto";
    // How long a sender waits for a port another sender is using before it gives up.
    std::chrono::milliseconds portWait = std::chrono::seconds(30);
    std::optional<int> scale;
    std::optional<std::string> fontDir;
    std::optional<std::string> groupDir;  // where group files are; none: the working directory
    std::string institution = defaultInstitution;
    std::string town = defaultTown;
    std::string contact = defaultContact;
    std::string slogan = defaultSlogan;
    std::map<int, std::string> devices;  // [devices]: a name for a device number
};

inline constexpr std::size_t maxDeviceNameLength = 100;

// Pads with blanks or cuts to exactly `length` characters.
std::string fitText(std::string text, std::size_t length);

// $XDG_CONFIG_HOME/korvan/korvan.toml, else ~/.config/korvan/korvan.toml.
std::filesystem::path defaultSettingsPath();

// Either the settings or a message that names the file and what is wrong with it; with the
// settings, a warning for each key this program does not know (naming the line and the
// nearest known key).
struct SettingsResult {
    std::optional<Settings> settings;
    std::string error;
    std::vector<std::string> warnings;

    explicit operator bool() const { return settings.has_value(); }
};

// A missing file gives the defaults; a file that is not TOML, or a key of the wrong type or
// out of range, is an error. So is a file that another user than this one (or root) owns, or
// that its group or others may write: the message says how to fix it. An empty
// password_hash counts as none.
SettingsResult loadSettings(const std::filesystem::path& path);

// The file's bytes as loadSettings reads them, guarded by the same rules (checked on the
// file that was read); a missing file is empty text. For readers of further tables.
struct SettingsText {
    std::optional<std::string> text;
    std::string error;
};
SettingsText readSettingsText(const std::filesystem::path& path);

// The same for settings text read from elsewhere; `source` names it in messages.
SettingsResult parseSettings(std::string_view text, const std::string& source);

// Writes the settings, keeping every key of the existing file that this program does not
// know. A key at its default value is left out. The file is replaced atomically (temporary
// file in the same directory, mode 0600, flushed to disk, renamed); a missing directory is
// created with mode 0700. When the file is a symbolic link, the file it points to is
// replaced and the link kept. Returns a message when anything failed; the old file is then
// unchanged.
std::optional<std::string> saveSettings(const std::filesystem::path& path, const Settings& settings);

}  // namespace korvan
