/*
 * Exercises the settings from TOML text to the struct and back to disk. Loading gives either
 * settings, possibly with warnings, or an error naming the file and the fault; a missing file
 * counts as defaults, while one that others could write is refused. Saving merges the struct into
 * what the file already holds and replaces the file without leaving temporaries, so the tests
 * check contents, permissions, links and directory entries. Tests that depend on file permissions
 * look at the effective user first, because root is not bound by them.
 */
#include "store/Settings.h"

#include <cstdlib>
#include <map>
#include <unistd.h>

#include "store/tempdir_fixture.h"

namespace korvan {
namespace {

using SettingsTest = testing::TempDirTest;

TEST(FitText, PadsOrCutsToTheLength)
{
    EXPECT_EQ(fitText("ab", 4), "ab  ");
    EXPECT_EQ(fitText("abcdef", 4), "abcd");
    EXPECT_EQ(fitText("", 3), "   ");
    const Settings defaults;
    // The default texts have to suit their fixed lengths: the slogan fills its length exactly,
    // while town and contact may be shorter.
    EXPECT_EQ(fitText(defaults.institution, institutionLength).size(), 35u);
    EXPECT_EQ(defaults.slogan.size(), sloganLength);
    EXPECT_LE(defaults.town.size(), townLength);
    EXPECT_LE(defaults.contact.size(), contactLength);
}

TEST(DefaultSettingsPath, FollowsXdgConfigHomeThenHome)
{
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    // The values are copied because setenv may invalidate the pointers getenv returned. After that
    // oldXdg serves only to tell an unset variable from an empty one, so that an unset one stays
    // unset at the end.
    const std::string savedXdg = oldXdg ? oldXdg : "";
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "/";
    ::setenv("XDG_CONFIG_HOME", "/xdg/conf", 1);
    EXPECT_EQ(defaultSettingsPath(), "/xdg/conf/korvan/korvan.toml");
    ::setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
    ::setenv("HOME", "/home/op", 1);
    EXPECT_EQ(defaultSettingsPath(), "/home/op/.config/korvan/korvan.toml");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(defaultSettingsPath(), "/home/op/.config/korvan/korvan.toml");
    if (oldXdg)
        ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    ::setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(SettingsTest, MissingFileGivesTheDefaults)
{
    // The absence of a password and of a scale is expressed by empty optionals and not by special
    // values.
    const SettingsResult loaded = loadSettings(dir / "none.toml");
    ASSERT_TRUE(loaded) << loaded.error;
    EXPECT_FALSE(loaded.settings->passwordHash);
    EXPECT_EQ(loaded.settings->port, "auto");
    EXPECT_FALSE(loaded.settings->scale);
    EXPECT_EQ(loaded.settings->portWait, std::chrono::seconds(30));
    EXPECT_EQ(loaded.settings->institution, defaultInstitution);
}

TEST_F(SettingsTest, ReadsEveryKey)
{
    // TOML keys are text, so the bare 7 and the quoted "12" both have to become integers. The
    // fractional 2.5 seconds must survive as 2500 ms and not be cut to 2.
    writeSettings(dir / "k.toml", "password_hash = \"$argon2id$x\"\nport = \"sim\"\nport_wait = 2.5\nscale = 2\n"
                               "font_dir = \"/fonts\"\ngroup_dir = \"/groups\"\ninstitution = \"I\"\ntown = \"T\"\n"
                               "contact = \"C\"\nslogan = \"S\"\n[devices]\n7 = \"Pump 1\"\n\"12\" = 'Valve'\n");
    const SettingsResult loaded = loadSettings(dir / "k.toml");
    ASSERT_TRUE(loaded) << loaded.error;
    const Settings& s = *loaded.settings;
    EXPECT_EQ(s.passwordHash, "$argon2id$x");
    EXPECT_EQ(s.port, "sim");
    EXPECT_EQ(s.portWait, std::chrono::milliseconds(2500));
    EXPECT_EQ(s.scale, 2);
    EXPECT_EQ(s.fontDir, "/fonts");
    EXPECT_EQ(s.groupDir, "/groups");
    // Each text is a single different letter, so two swapped fields would change the joined
    // string.
    EXPECT_EQ(s.institution + s.town + s.contact + s.slogan, "ITCS");
    EXPECT_EQ(s.devices, (std::map<int, std::string>{{7, "Pump 1"}, {12, "Valve"}}));
}

struct BadFile {
    const char* name;
    const char* content;
    // A part of the message suffices, since the test looks for the file's path separately. Parts
    // beginning with ":2:" also fix the line number.
    const char* messagePart;
};

void PrintTo(const BadFile& file, std::ostream* os)
{
    *os << file.name;
}

// Each bad file runs as a test of its own in a fresh directory, so k.toml never carries over from
// another case.
class SettingsErrorTest : public testing::TempDirTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(SettingsErrorTest, NamesTheFileAndTheFault)
{
    writeSettings(dir / "k.toml", GetParam().content);
    const SettingsResult loaded = loadSettings(dir / "k.toml");
    ASSERT_FALSE(loaded);
    EXPECT_NE(loaded.error.find((dir / "k.toml").string()), std::string::npos) << loaded.error;
    EXPECT_NE(loaded.error.find(GetParam().messagePart), std::string::npos) << loaded.error;
}

// Several cases are valid TOML with an unusable value. nan is a legal float for which every
// ordering comparison is false, so a check for values below zero alone would let it through.
// 99999999999 does not fit 32 bits and must be refused, not truncated to another number. Device
// 32768 is one above the largest 16-bit number.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsErrorTest,
    ::testing::Values(BadFile{"NotToml", "port = \"sim\"\nthis is not toml\n", ":2: not a TOML file"},
                      BadFile{"ScaleAsText", "scale = \"two\"\n", "scale must be"},
                      BadFile{"ScaleZero", "scale = 0\n", "scale must be"},
                      BadFile{"ScaleHuge", "scale = 99999999999\n", "scale must be"},
                      BadFile{"PortAsNumber", "port = 5\n", "port must be a string"},
                      BadFile{"PortWaitNegative", "port_wait = -1\n", "port_wait must be a number of seconds"},
                      BadFile{"PortWaitAsText", "port_wait = \"30\"\n", "port_wait must be a number of seconds"},
                      BadFile{"PortWaitNotANumber", "port_wait = nan\n", "port_wait must be a number of seconds"},
                      BadFile{"HashAsTable", "[password_hash]\n", "password_hash must be a string"},
                      BadFile{"SloganAsArray", "slogan = [1]\n", "slogan must be a string"},
                      BadFile{"GroupDirEmpty", "group_dir = ''\n", "group_dir must be the path of a directory"},
                      BadFile{"NonAsciiText", "port = \"sim\"\ntown = \"Z\xc3\xbcrich\"\n", ":2: only ASCII"},
                      BadFile{"DevicesNotATable", "devices = 7\n", "devices must be a table"},
                      BadFile{"DeviceNotANumber", "[devices]\npump = \"Pump 1\"\n", "\"pump\" is not a device number"},
                      BadFile{"DeviceTooBig", "[devices]\n32768 = \"Pump 1\"\n", "\"32768\" is not a device number"},
                      BadFile{"DeviceNameEmpty", "[devices]\n7 = \"\"\n", "7 must be a name of 1 to 100"},
                      BadFile{"DeviceNameNumber", "[devices]\n7 = 8\n", "7 must be a name of 1 to 100"},
                      BadFile{"NonAsciiKey", "\xef\xba\xbf = 1\n", ":1: only ASCII"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsWarnings, EachUnknownKeyIsNamedWithItsLineAndTheNearestKnownKey)
{
    const SettingsResult parsed =
        parseSettings("port = \"sim\"\nprot = \"none\"\nfontdir = \"/f\"\nScale = 2\n\n[site]\nfloor = 3\n", "k.toml");
    ASSERT_TRUE(parsed) << parsed.error;
    EXPECT_EQ(parsed.settings->port, "sim") << "an unknown key changes nothing";
    const std::vector<std::string> expected{
        "k.toml:2: unknown setting \"prot\" is ignored (the nearest known one is \"port\")",
        "k.toml:3: unknown setting \"fontdir\" is ignored (the nearest known one is \"font_dir\")",
        "k.toml:4: unknown setting \"Scale\" is ignored (the nearest known one is \"scale\")",
        "k.toml:6: unknown setting \"site\" is ignored (the nearest known one is \"scale\")",
    };
    EXPECT_EQ(parsed.warnings, expected);

    // A known table such as [mqtt] must not warn either, although none of its values are checked
    // here.
    const SettingsResult known = parseSettings("password_hash = \"\"\nport = \"sim\"\nscale = 2\nfont_dir = \"/f\"\n"
                                               "institution = \"I\"\ntown = \"T\"\ncontact = \"C\"\nslogan = \"S\"\n"
                                               "group_dir = \"/g\"\n[mqtt]\nhost = \"broker\"\n[devices]\n7 = \"Pump 1\"\n",
                                               "k.toml");
    ASSERT_TRUE(known) << known.error;
    EXPECT_TRUE(known.warnings.empty());
}

TEST_F(SettingsTest, EmptyPasswordHashIsNoPassword)
{
    // The empty text becomes an empty optional, so code that tests passwordHash for presence
    // treats it like a missing key.
    const SettingsResult parsed = parseSettings("password_hash = \"\"\n", "text");
    ASSERT_TRUE(parsed) << parsed.error;
    EXPECT_FALSE(parsed.settings->passwordHash);
}

TEST_F(SettingsTest, UnreadableFileIsAnError)
{
    writeSettings(dir / "k.toml", "port = \"sim\"\n");
    ::chmod((dir / "k.toml").c_str(), 0);
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    EXPECT_FALSE(loadSettings(dir / "k.toml"));
}

// One permission mode and the reaction expected to it. The file name varies as well, because the
// suggested command has to quote a path with a blank.
struct GuardCase {
    const char* name;
    const char* file;
    mode_t mode;
    const char* messagePart;  // "" when the file is accepted; $F stands for the shell-quoted path
};

void PrintTo(const GuardCase& guard, std::ostream* os)
{
    *os << guard.name;
}

class SettingsGuardTest : public testing::TempDirTest, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(SettingsGuardTest, OthersMayNotWriteTheSettings)
{
    const auto path = dir / GetParam().file;
    writeSettings(path, "port = \"sim\"\n");
    // chmod is not affected by the umask, unlike the mode given when a file is created, so the
    // file has exactly the bits of the case.
    ASSERT_EQ(::chmod(path.c_str(), GetParam().mode), 0);
    const SettingsResult loaded = loadSettings(path);
    std::string expected = GetParam().messagePart;
    if (expected.empty()) {
        EXPECT_TRUE(loaded) << loaded.error;
        return;
    }
    // Mirrors the quoting the message should use: a path with a blank goes into single quotes, any
    // other stands bare. The temporary directory's name is only known at run time, hence the $F
    // placeholder.
    const std::string quoted = path.string().find(' ') == std::string::npos ? path.string() : "'" + path.string() + "'";
    if (const auto at = expected.find("$F"); at != std::string::npos)
        expected.replace(at, 2, quoted);
    ASSERT_FALSE(loaded);
    EXPECT_NE(loaded.error.find(expected), std::string::npos) << loaded.error;
}

// Reading by others is accepted and only writing is refused: 0644 passes, while 0620 and 0602 each
// fail for a single write bit.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsGuardTest,
    ::testing::Values(GuardCase{"Private", "k.toml", 0600, ""},
                      GuardCase{"ReadableByAll", "k.toml", 0644, ""},
                      GuardCase{"WritableByAll", "k.toml", 0666, "writable by others (whoever can write it chooses "
                                                                   "the login password); fix it with: chmod 600 $F"},
                      GuardCase{"WritableByGroup", "k.toml", 0620, "writable by its group"},
                      GuardCase{"OnlyOthersMayWrite", "k.toml", 0602, "fix it with: chmod 600 $F"},
                      GuardCase{"NameWithABlank", "my settings.toml", 0666, "fix it with: chmod 600 $F"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, AFileOfAnotherUserIsRefusedOneOfRootAccepted)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    const auto path = dir / "k.toml";
    writeSettings(path, "port = \"sim\"\n");
    // Only the owner changes, so the refusal is due to ownership and not to the mode. The owner
    // matters because he can rewrite the file, or its mode, at any time.
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    const SettingsResult loaded = loadSettings(path);
    ASSERT_FALSE(loaded);
    EXPECT_NE(loaded.error.find("fix it with: sudo chown root " + path.string()), std::string::npos) << loaded.error;
    ASSERT_EQ(::chown(path.c_str(), 0, 0), 0);
    EXPECT_TRUE(loadSettings(path));
}

TEST_F(SettingsTest, SaveThroughASymbolicLinkReplacesItsTargetAndKeepsTheLink)
{
    std::filesystem::create_directory(dir / "dotfiles");
    const auto target = dir / "dotfiles" / "korvan.toml";
    writeBytes(target, "password_hash = \"$argon2id$old\"\n");
    ::chmod(target.c_str(), 0600);
    // The link's target is relative and has to be resolved from the link's directory, not from the
    // working directory of the process.
    std::filesystem::create_symlink("dotfiles/korvan.toml", dir / "korvan.toml");

    Settings s;
    s.passwordHash = "$argon2id$new";
    ASSERT_EQ(saveSettings(dir / "korvan.toml", s), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "korvan.toml"));
    EXPECT_NE(readBytes(target).find("$argon2id$new"), std::string::npos) << readBytes(target);
    EXPECT_EQ(modeOf(target), 0600u);
    // The temporary file belongs in the target's directory, where a rename can replace the target
    // in one step; a leftover would raise this count to 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "dotfiles"), {}), 1)
        << "no temporary file left behind";

    // A link to nowhere is an error. Saving neither creates the missing directory nor replaces the
    // link with a file.
    std::filesystem::create_symlink("gone/korvan.toml", dir / "dangling.toml");
    const auto error = saveSettings(dir / "dangling.toml", s);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("symbolic link"), std::string::npos) << *error;
    EXPECT_FALSE(std::filesystem::exists(dir / "gone"));
}

TEST_F(SettingsTest, SaveCreatesPrivateDirectoryAndFileAndRoundTrips)
{
    // Neither a nor b exists yet, so saving has to create both levels, each with mode 0700, since
    // the file holds the password hash.
    const auto path = dir / "a" / "b" / "korvan.toml";
    Settings s;
    s.passwordHash = "$argon2id$hash";
    s.scale = 3;
    s.portWait = std::chrono::milliseconds(1500);
    s.town = "ELSEWHRE";
    ASSERT_EQ(saveSettings(path, s), std::nullopt);
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(dir / "a"), 0700u);
    EXPECT_EQ(modeOf(dir / "a" / "b"), 0700u);

    const SettingsResult loaded = loadSettings(path);
    ASSERT_TRUE(loaded) << loaded.error;
    EXPECT_EQ(loaded.settings->passwordHash, s.passwordHash);
    EXPECT_EQ(loaded.settings->scale, 3);
    EXPECT_EQ(loaded.settings->portWait, std::chrono::milliseconds(1500));
    EXPECT_EQ(loaded.settings->town, "ELSEWHRE");
    // The slogan was not written, so this value comes from the program's default again; a changed
    // default would therefore reach files saved earlier.
    EXPECT_EQ(loaded.settings->slogan, defaultSlogan);
    // Defaults are left out of the file.
    EXPECT_EQ(readBytes(path).find("slogan"), std::string::npos);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1)
        << "no temporary file left behind";
}

TEST_F(SettingsTest, SaveKeepsUnknownKeysAndTables)
{
    const auto path = dir / "korvan.toml";
    writeSettings(path, "colour = \"blue\"\nport = \"sim\"\n[site]\nfloor = 3\n");
    SettingsResult loaded = loadSettings(path);
    // Load, change, save is the order a caller follows. The struct has no place for colour or
    // [site], so saving must take them from the file on disk.
    ASSERT_TRUE(loaded);
    loaded.settings->passwordHash = "$argon2id$h";
    ASSERT_EQ(saveSettings(path, *loaded.settings), std::nullopt);

    const std::string text = readBytes(path);
    // The text was written with double quotes and comes back with single ones: the file is parsed
    // and written out anew, which keeps keys and values but not the original formatting.
    EXPECT_NE(text.find("colour = 'blue'"), std::string::npos) << text;
    EXPECT_NE(text.find("floor = 3"), std::string::npos) << text;
    const SettingsResult again = loadSettings(path);
    ASSERT_TRUE(again);
    EXPECT_EQ(again.settings->port, "sim");
    EXPECT_EQ(again.settings->passwordHash, "$argon2id$h");
}

TEST_F(SettingsTest, SaveRefusesToOverwriteADamagedFile)
{
    const auto path = dir / "korvan.toml";
    writeSettings(path, "= broken\n");
    // Saving has to read the old file to keep its unknown keys. If that fails, writing would drop
    // content nobody has seen, so the save stops and every byte stays.
    const auto error = saveSettings(path, Settings{});
    ASSERT_TRUE(error);
    EXPECT_EQ(readBytes(path), "= broken\n");
}

TEST_F(SettingsTest, SaveIntoReadOnlyDirectoryFailsAndKeepsTheOldFile)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes everywhere";
    const auto path = dir / "korvan.toml";
    // The file itself stays writable for its owner; only the directory is closed. The save fails
    // because it needs to put a new file there instead of overwriting the old one in place.
    writeSettings(path, "port = \"sim\"\n");
    ::chmod(dir.c_str(), 0500);
    Settings s;
    s.port = "none";
    const auto error = saveSettings(path, s);
    ::chmod(dir.c_str(), 0700);
    // The assertions come after the directory is writable again, because a failed ASSERT leaves
    // the test at once and the directory could then not be cleared.
    ASSERT_TRUE(error);
    EXPECT_NE(error->find(path.string()), std::string::npos) << *error;
    EXPECT_EQ(readBytes(path), "port = \"sim\"\n");
}

TEST_F(SettingsTest, SaveBelowARegularFileFails)
{
    // A regular file stands where a directory is needed. Saving must not remove it to make room,
    // and the message has to name it.
    writeBytes(dir / "plain", "x");
    const auto error = saveSettings(dir / "plain" / "korvan.toml", Settings{});
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("plain"), std::string::npos) << *error;
    EXPECT_EQ(readBytes(dir / "plain"), "x");
}

}  // namespace
}  // namespace korvan
