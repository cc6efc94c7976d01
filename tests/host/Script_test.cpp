/*
 * Checks parseScript from text to steps, by tables of script lines plus one test of the step
 * records. Good lines go through commandsOf, which drops line and text and leaves the bare
 * commands to compare. Bad lines must give an error with its line number, a reason and the
 * offending text, and no steps. A new case is a new table row, whose name becomes part of the
 * test's name.
 */
#include <gtest/gtest.h>

#include "host/headless/Script.h"

namespace korvan {
namespace {

std::vector<ScriptCommand> commandsOf(std::string_view text)
{
    const ParsedScript parsed = parseScript(text);
    // The message is built only when the expectation fails, so reading through the error is valid
    // there, though a good script has none.
    EXPECT_FALSE(parsed.error) << parsed.error->message();
    std::vector<ScriptCommand> commands;
    for (const auto& step : parsed.steps)
        commands.push_back(step.command);
    return commands;
}

struct GoodLine {
    const char* name;
    const char* text;
    std::vector<ScriptCommand> commands;
};
// GoogleTest finds this by argument lookup and prints the row's name in its reports instead of the
// raw bytes of the struct.
void PrintTo(const GoodLine& c, std::ostream* os) { *os << c.name; }

class ScriptGoodLine : public testing::TestWithParam<GoodLine> {};

TEST_P(ScriptGoodLine, GivesItsCommands)
{
    EXPECT_EQ(commandsOf(GetParam().text), GetParam().commands);
}

// The false marks an ordinary character code; the extended keys in the table, such as up with {72,
// true}, set it.
const DosKey plain(char c) { return {static_cast<std::uint8_t>(c), false}; }
// The true tells characters from a type line apart from those of a key line, which leave the flag
// out: "type a" and "key a" do not compare equal.
const KeyCommand typed(char c) { return {plain(c), true}; }

// One line can give several commands: "click 10 20" becomes move, press, wait 50, release, wait
// 400. A # starts a comment except where it is the key's argument or stands anywhere in the text
// of a type line.
INSTANTIATE_TEST_SUITE_P(
    Lines, ScriptGoodLine,
    testing::Values(
        GoodLine{"Wait", "wait 250", {WaitCommand{250}}},
        GoodLine{"WaitZero", "wait 0", {WaitCommand{0}}},
        GoodLine{"Move", "move 639 479", {MoveCommand{639, 479}}},
        GoodLine{"DownUp", "down left\nup right", {ButtonCommand{0, true}, ButtonCommand{1, false}}},
        GoodLine{"Click", "click 10 20",
                 {MoveCommand{10, 20}, ButtonCommand{0, true}, WaitCommand{50}, ButtonCommand{0, false},
                  WaitCommand{400}}},
        GoodLine{"RightClick", "rclick 0 0",
                 {MoveCommand{0, 0}, ButtonCommand{1, true}, WaitCommand{50}, ButtonCommand{1, false},
                  WaitCommand{400}}},
        GoodLine{"KeyChar", "key a\nkey A\nkey 7", {KeyCommand{plain('a')}, KeyCommand{plain('A')}, KeyCommand{plain('7')}}},
        GoodLine{"KeyHashIsAKey", "key #  # the hash key", {KeyCommand{plain('#')}}},
        GoodLine{"KeyNamed", "key enter\nkey esc\nkey space",
                 {KeyCommand{plain(13)}, KeyCommand{plain(27)}, KeyCommand{plain(' ')}}},
        GoodLine{"KeyExtended", "key up\nkey del\nkey f10\nkey f12",
                 {KeyCommand{{72, true}}, KeyCommand{{83, true}}, KeyCommand{{68, true}}, KeyCommand{{134, true}}}},
        GoodLine{"TypeKeepsSpacesAndHashes", "type a b#c # d",
                 {typed('a'), typed(' '), typed('b'), typed('#'), typed('c'), typed(' '), typed('#'), typed(' '),
                  typed('d')}},
        GoodLine{"Snap", "snap login.png", {SnapCommand{"login.png"}}},
        GoodLine{"CommentsBlanksAndCrLf", "# start\n\n   \t\nwait 5   # five\r\n  # more\n", {WaitCommand{5}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadLine {
    const char* name;
    const char* text;
    int line;
    const char* reason;  // a part of the message
};
void PrintTo(const BadLine& c, std::ostream* os) { *os << c.name; }

class ScriptBadLine : public testing::TestWithParam<BadLine> {};

TEST_P(ScriptBadLine, StopsAtThatLineAndNamesIt)
{
    const ParsedScript parsed = parseScript(GetParam().text);
    ASSERT_TRUE(parsed.error);
    // An error also discards the good lines before it: "wait 1\njump 3 4" gives no step for the
    // wait.
    EXPECT_TRUE(parsed.steps.empty());
    EXPECT_EQ(parsed.error->line, GetParam().line);
    const std::string message = parsed.error->message();
    EXPECT_NE(message.find("line " + std::to_string(GetParam().line) + ": "), std::string::npos) << message;
    EXPECT_NE(message.find(GetParam().reason), std::string::npos) << message;
    EXPECT_NE(message.find(parsed.error->text), std::string::npos) << message;
}

// The reasons are fragments of the message, so rewording the parser's errors breaks these rows. In
// "wait # 5" the comment goes before the arguments are counted, hence a missing argument.
INSTANTIATE_TEST_SUITE_P(
    Lines, ScriptBadLine,
    testing::Values(
        BadLine{"UnknownCommand", "wait 1\njump 3 4", 2, "unknown command \"jump\""},
        BadLine{"WaitWithoutNumber", "wait", 1, "missing argument"},
        BadLine{"WaitNegative", "wait -5", 1, "not a number"},
        BadLine{"WaitNotANumber", "wait 5ms", 1, "not a number"},
        BadLine{"WaitTooLong", "wait 99999999999", 1, "not a number"},
        BadLine{"MoveOffScreen", "move 640 0", 1, "not on the screen"},
        BadLine{"MoveOneCoordinate", "\n\nmove 5", 3, "missing argument"},
        BadLine{"ClickExtra", "click 1 2 3", 1, "too many arguments"},
        BadLine{"ButtonMiddle", "down middle", 1, "neither left nor right"},
        BadLine{"KeyUnknown", "key return", 1, "unknown key"},
        BadLine{"KeyTwo", "key a b", 1, "too many arguments"},
        BadLine{"TypeNothing", "type", 1, "nothing to type"},
        BadLine{"TypeTab", "type a\tb", 1, "tab"},
        BadLine{"SnapNotPng", "snap shot.jpg", 1, ".png"},
        BadLine{"ControlCharacter", "wait 1\x01", 1, "not printable"},
        BadLine{"CommentedOutArgument", "wait # 5", 1, "missing argument"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Script, StepsKeepTheirLineAndText)
{
    const ParsedScript parsed = parseScript("# login\nclick 1 2\nkey enter");
    // The click expands to five steps and the key adds one. All five carry the click's line and
    // text.
    ASSERT_EQ(parsed.steps.size(), 6u);
    EXPECT_EQ(parsed.steps.front().line, 2);
    EXPECT_EQ(parsed.steps.front().text, "click 1 2");
    EXPECT_EQ(parsed.steps.back().line, 3);
}

}  // namespace
}  // namespace korvan
