/*
 * Turns the text of a script into a flat list of steps, one line at a time. parseScript cuts the
 * text into lines and gives each to its own LineParser, which picks a handler by the first word
 * and appends to the shared step list. One line may yield no step, one or several, and each step
 * carries its line's number and text. The first bad line stops the parse, and the steps gathered
 * so far are dropped.
 */
#include "host/headless/Script.h"

#include <array>
#include <charconv>
#include <utility>

#include "platform/Framebuffer.h"

namespace korvan {

namespace {

constexpr std::int64_t kLongestWaitMs = 1'000'000'000;  // about eleven days

struct NamedKey {
    std::string_view name;
    DosKey key;
};

// Names match exactly, in lower case. The second value marks an extended key, whose code is a scan
// code. F1 to F10 count up from SCAN_F1, while F11 and F12 have constants of their own.
constexpr std::array kNamedKeys{
    NamedKey{"enter", {KEY_ENTER, false}},   NamedKey{"tab", {KEY_TAB, false}},
    NamedKey{"esc", {KEY_ESC, false}},       NamedKey{"backspace", {KEY_BACKSPACE, false}},
    NamedKey{"space", {' ', false}},         NamedKey{"up", {SCAN_UP, true}},
    NamedKey{"down", {SCAN_DOWN, true}},     NamedKey{"left", {SCAN_LEFT, true}},
    NamedKey{"right", {SCAN_RIGHT, true}},   NamedKey{"home", {SCAN_HOME, true}},
    NamedKey{"end", {SCAN_END, true}},       NamedKey{"pgup", {SCAN_PGUP, true}},
    NamedKey{"pgdn", {SCAN_PGDN, true}},     NamedKey{"ins", {SCAN_INS, true}},
    NamedKey{"del", {SCAN_DEL, true}},       NamedKey{"f1", {SCAN_F1, true}},
    NamedKey{"f2", {SCAN_F1 + 1, true}},     NamedKey{"f3", {SCAN_F1 + 2, true}},
    NamedKey{"f4", {SCAN_F1 + 3, true}},     NamedKey{"f5", {SCAN_F1 + 4, true}},
    NamedKey{"f6", {SCAN_F1 + 5, true}},     NamedKey{"f7", {SCAN_F1 + 6, true}},
    NamedKey{"f8", {SCAN_F1 + 7, true}},     NamedKey{"f9", {SCAN_F1 + 8, true}},
    NamedKey{"f10", {SCAN_F1 + 9, true}},    NamedKey{"f11", {SCAN_F11, true}},
    NamedKey{"f12", {SCAN_F12, true}},
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }
// Bytes above 126 fail whether char is signed or not, so accented letters in UTF-8 are refused.
bool isPrintable(char c) { return c >= 32 && c <= 126; }

// The words are views into `s`, not copies, and are never empty, which lets callers use front()
// unchecked. Trailing blanks add no word.
std::vector<std::string_view> splitWords(std::string_view s)
{
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && isBlank(s[i]))
            ++i;
        const std::size_t start = i;
        while (i < s.size() && !isBlank(s[i]))
            ++i;
        if (i > start)
            words.push_back(s.substr(start, i - start));
    }
    return words;
}

// Accepts plain decimal digits from 0 to `highest`. "12x" fails because parsing stops before the
// end, "-0" because of its sign, and a value too large for 64 bits through the error code.
std::optional<std::int64_t> number(std::string_view word, std::int64_t highest)
{
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc{} || end != word.data() + word.size() || word.front() == '-' || value > highest)
        return std::nullopt;
    return value;
}

// Parses one line into steps, or says what is wrong with it.
class LineParser {
public:
    LineParser(int line, std::string_view text, ScriptSteps& steps)
        : line_(line), text_(text), steps_(steps)
    {
    }

    // Returns nothing on success and for blank or comment lines. A handler may fail after adding
    // steps, as `type` does on a tab in mid-text; parseScript then clears the list.
    std::optional<std::string> parse()
    {
        std::size_t start = 0;
        while (start < text_.size() && isBlank(text_[start]))
            ++start;
        const std::string_view body = text_.substr(start);
        if (body.empty() || body.front() == '#')
            return std::nullopt;
        // Runs after the test for whole-line comments, so those may hold any characters, but a
        // comment behind a command may not.
        for (char c : body)
            if (!isPrintable(c) && !isBlank(c))
                return "a character that is not printable";

        std::size_t commandEnd = 0;
        while (commandEnd < body.size() && !isBlank(body[commandEnd]))
            ++commandEnd;
        const std::string_view command = body.substr(0, commandEnd);
        // Taken before words are split and comments removed, so blanks and '#' are typed as they
        // stand. Just one separator is dropped: with two spaces after `type`, the second is typed.
        if (command == "type")
            return type(commandEnd < body.size() ? body.substr(commandEnd + 1) : std::string_view{});

        auto words = splitWords(body.substr(commandEnd));
        // A word starting with '#' opens a comment; key's own argument may be the '#' key.
        const std::size_t firstCommentable = command == "key" ? 1 : 0;
        // `key a # note` keeps only "a", and `key #` keeps its "#". A '#' inside a word, as in
        // "a#b", opens no comment.
        for (std::size_t i = firstCommentable; i < words.size(); ++i)
            if (words[i].front() == '#') {
                words.resize(i);
                break;
            }

        if (command == "wait")
            return wait(words);
        if (command == "move" || command == "click" || command == "rclick")
            return pointer(command, words);
        if (command == "down" || command == "up")
            return button(command == "down", words);
        if (command == "key")
            return key(words);
        if (command == "snap")
            return snap(words);
        return "unknown command \"" + std::string(command) + "\"";
    }

private:
    // Built in place: a temporary would leave a copy of the line (maybe a password) behind.
    void add(ScriptCommand command)
    {
        ScriptStep& step = steps_.emplace_back();
        step.line = line_;
        step.text.assign(text_);
        step.command = std::move(command);
    }

    // Handlers call this before they touch words[0] or words[1]; it is what guarantees that those
    // exist.
    static std::optional<std::string> arguments(const std::vector<std::string_view>& words, std::size_t count,
                                                const char* usage)
    {
        if (words.size() != count)
            return std::string(words.size() < count ? "missing argument" : "too many arguments") + ", expected " + usage;
        return std::nullopt;
    }

    std::optional<std::string> wait(const std::vector<std::string_view>& words)
    {
        if (auto bad = arguments(words, 1, "wait MS"))
            return bad;
        const auto ms = number(words[0], kLongestWaitMs);
        if (!ms)
            return "the wait is not a number of milliseconds from 0 to " + std::to_string(kLongestWaitMs);
        add(WaitCommand{*ms});
        return std::nullopt;
    }

    std::optional<std::string> pointer(std::string_view command, const std::vector<std::string_view>& words)
    {
        if (auto bad = arguments(words, 2, "X Y"))
            return bad;
        // The highest values are the last column and row, so 639 is accepted and 640 refused.
        const auto x = number(words[0], kScreenWidth - 1);
        const auto y = number(words[1], kScreenHeight - 1);
        if (!x || !y)
            return "the position is not on the screen (0-639, 0-479)";
        add(MoveCommand{static_cast<int>(*x), static_cast<int>(*y)});
        if (command == "move")
            return std::nullopt;
        // Bit 0 is the left button, bit 1 the right. `click 100 200` becomes five steps: move,
        // press, wait 50 ms, release, wait 400 ms. The program thus has time to see the press and
        // the release separately, and the next line starts 450 ms after the press.
        const int bit = command == "click" ? 0 : 1;
        add(ButtonCommand{bit, true});
        add(WaitCommand{50});
        add(ButtonCommand{bit, false});
        add(WaitCommand{400});
        return std::nullopt;
    }

    std::optional<std::string> button(bool down, const std::vector<std::string_view>& words)
    {
        if (auto bad = arguments(words, 1, "left or right"))
            return bad;
        if (words[0] != "left" && words[0] != "right")
            return "the button is neither left nor right";
        add(ButtonCommand{words[0] == "left" ? 0 : 1, down});
        return std::nullopt;
    }

    std::optional<std::string> key(const std::vector<std::string_view>& words)
    {
        if (auto bad = arguments(words, 1, "key NAME"))
            return bad;
        const auto named = keyNamed(words[0]);
        if (!named)
            return "unknown key \"" + std::string(words[0]) + "\"";
        add(KeyCommand{*named});
        return std::nullopt;
    }

    std::optional<std::string> type(std::string_view text)
    {
        if (text.empty())
            return "nothing to type";
        for (char c : text) {
            if (c == '\t')
                return "a tab in the text (use key tab)";
            // Each character becomes its own step, all with the same line number and text. The
            // cast is exact, since parse has let through only codes 32 to 126 and tabs.
            add(KeyCommand{{static_cast<std::uint8_t>(c), false}, true});
        }
        return std::nullopt;
    }

    std::optional<std::string> snap(const std::vector<std::string_view>& words)
    {
        if (auto bad = arguments(words, 1, "snap FILE.png"))
            return bad;
        const std::string_view path = words[0];
        // The length test refuses a bare ".png" and also keeps the subtraction from wrapping on
        // shorter names. A file name cannot contain blanks, as it would arrive as several words.
        if (path.size() <= 4 || path.substr(path.size() - 4) != ".png")
            return "the picture's file name does not end in .png";
        add(SnapCommand{std::string(path)});
        return std::nullopt;
    }

    int line_;
    std::string_view text_;
    ScriptSteps& steps_;
};

}  // namespace

std::string ScriptError::message() const
{
    return "line " + std::to_string(line) + ": " + reason + ": " + text;
}

std::optional<DosKey> keyNamed(std::string_view name)
{
    // A single character stands for itself, so "5" is the digit key with code 53. The blank is
    // left out here and goes by the name "space".
    if (name.size() == 1 && isPrintable(name[0]) && name[0] != ' ')
        return DosKey{static_cast<std::uint8_t>(name[0]), false};
    for (const auto& named : kNamedKeys)
        if (named.name == name)
            return named.key;
    return std::nullopt;
}

ParsedScript parseScript(std::string_view text)
{
    ParsedScript parsed;
    int lineNumber = 0;
    // Blank lines and comments are counted too, so error numbers agree with an editor's. A newline
    // at the very end starts no further line.
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        // Lets scripts with CR LF line ends through; the CR would otherwise be refused as not
        // printable.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (auto reason = LineParser(lineNumber, line, parsed.steps).parse()) {
            // The caller gets either the complete steps or an error, never part of a script.
            parsed.steps.clear();
            parsed.error = ScriptError{lineNumber, std::string(line), std::move(*reason)};
            return parsed;
        }
    }
    return parsed;
}

}  // namespace korvan
