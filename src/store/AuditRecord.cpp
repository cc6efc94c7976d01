/*
 * Turns an audit record into one line of text and reads such a line back. Parsing first checks the
 * fixed-shape time, then branches: a rest that starts with "device " goes to the legacy reader,
 * everything else is read as key=value pairs. The parser refuses anything odd in shape, because a
 * reader relies on that refusal to notice two records run together; it then uses the search for a
 * record start to find the second one. The functions share no state, and a failed parse yields an
 * empty optional.
 */
#include "store/AuditRecord.h"

#include "store/printableText.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <map>

namespace korvan {

namespace {

// Ten characters of date, the T, twelve of time and the Z. It must stay equal to the length of the
// shape in isTime, since the parser cuts this many characters before it checks them.
constexpr std::size_t kTimeLength = 24;  // 2026-12-22T06:27:49.123Z

bool isTime(std::string_view text)
{
    // Each 'd' stands for one digit and every other character for itself, so positions can be
    // compared one by one.
    constexpr std::string_view shape = "dddd-dd-ddTdd:dd:dd.dddZ";
    if (text.size() != shape.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (shape[i] == 'd' ? !digit : text[i] != shape[i])
            return false;
    }
    return true;
}

bool isKey(std::string_view text)
{
    for (const char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return !text.empty();
}

void appendQuoted(std::string& out, std::string_view text) { out += quotedText(text); }

// Only lower-case digits count, as the format writes them; -1 makes takeQuoted refuse the escape.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A quoted text at the start of `rest`, consumed; none when it is not one.
std::optional<std::string> takeQuoted(std::string_view& rest)
{
    // On success `rest` starts just after the closing quote; on failure it is left as it was.
    if (rest.empty() || rest.front() != '"')
        return std::nullopt;
    std::string text;
    for (std::size_t i = 1; i < rest.size(); ++i) {
        const char c = rest[i];
        if (c == '"') {
            rest.remove_prefix(i + 1);
            return text;
        }
        if (c != '\\') {
            text += c;
            continue;
        }
        if (i + 1 >= rest.size())
            return std::nullopt;
        // The escaped character is consumed here, so an escaped quote never reaches the test that
        // ends the text.
        const char next = rest[++i];
        if (next == '"' || next == '\\') {
            // With i on the x, the two digits are at i + 1 and i + 2: \x41 gives 4 * 16 + 1 = 65,
            // the letter A.
            text += next;
        } else if (next == 'x' && i + 2 < rest.size() && hexDigit(rest[i + 1]) >= 0 && hexDigit(rest[i + 2]) >= 0) {
            text += static_cast<char>(hexDigit(rest[i + 1]) * 16 + hexDigit(rest[i + 2]));
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    // The text ran out before a closing quote, as in a record cut short inside a quoted value.
    return std::nullopt;
}

template <class T>
std::optional<T> wholeNumber(std::string_view text)
{
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that does not fit, so "7x" parses as 7 but is
    // refused because the end was not reached. Empty text and numbers too large for T set the
    // error.
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<bool> onOff(std::string_view text)
{
    if (text == "on")
        return true;
    if (text == "off")
        return false;
    return std::nullopt;
}

// "device 7 on (panel) sent", as the first versions wrote it.
std::optional<AuditRecord> parseLegacy(std::string time, std::string_view rest)
{
    constexpr std::string_view device = "device ";
    if (!rest.starts_with(device))
        return std::nullopt;
    rest.remove_prefix(device.size());
    // For "7 on (panel) sent" these are 1, 4 and 11: the number is the text before 1, the command
    // the two characters from 2, the origin the five from 6, and the outcome begins at 13.
    const std::size_t space = rest.find(' ');
    const std::size_t open = rest.find(" (");
    const std::size_t close = rest.find(") ");
    if (space == std::string_view::npos || open == std::string_view::npos || close == std::string_view::npos ||
        close < open)
        return std::nullopt;
    const auto number = wholeNumber<int>(rest.substr(0, space));
    const auto on = onOff(rest.substr(space + 1, open - space - 1));
    if (!number || !on)
        return std::nullopt;
    AuditRecord record;
    record.time = std::move(time);
    record.device = *number;
    record.on = *on;
    record.origin = std::string(rest.substr(open + 2, close - open - 2));
    record.outcome = std::string(rest.substr(close + 2));
    return record;
}

}  // namespace

std::string formatAuditRecord(const AuditRecord& record)
{
    // The time is copied as given, so it must have the shape isTime checks or the line will not
    // parse again.
    std::string line = record.time;
    line += " device=" + std::to_string(record.device);
    line += record.on ? " command=on" : " command=off";
    line += " origin=";
    appendQuoted(line, record.origin);
    line += " backend=";
    appendQuoted(line, record.backend);
    line += " user=";
    appendQuoted(line, record.user);
    line += " pid=" + std::to_string(record.pid);
    line += " outcome=";
    appendQuoted(line, record.outcome);
    return line;
}

std::optional<AuditRecord> parseAuditRecord(std::string_view line)
{
    if (line.ends_with('\n'))
        line.remove_suffix(1);
    if (line.size() <= kTimeLength || !isTime(line.substr(0, kTimeLength)) || line[kTimeLength] != ' ')
        return std::nullopt;
    std::string time(line.substr(0, kTimeLength));
    std::string_view rest = line.substr(kTimeLength + 1);
    if (rest.starts_with("device "))
        return parseLegacy(std::move(time), rest);

    // Strict about shape, so that a record cut short with the next one joined to its line
    // is no record: keys are words, each once, and a bare value holds no quote.
    std::map<std::string, std::string, std::less<>> fields;
    while (!rest.empty()) {
        const std::size_t equals = rest.find('=');
        // An empty key, or text left over without any '=', means the line is no record.
        if (equals == 0 || equals == std::string_view::npos)
            return std::nullopt;
        const std::string key(rest.substr(0, equals));
        // This catches a cut inside a key: "comm" joined to the next record gives a key that runs
        // through its time up to "device", with '-' and ':' in it.
        if (!isKey(key))
            return std::nullopt;
        rest.remove_prefix(equals + 1);
        std::string value;
        if (!rest.empty() && rest.front() == '"') {
            auto quoted = takeQuoted(rest);
            if (!quoted)
                return std::nullopt;
            value = std::move(*quoted);
        } else {
            // A bare value ends at the next space or at the end of the line, and may be empty.
            const std::size_t end = std::min(rest.find(' '), rest.size());
            value = std::string(rest.substr(0, end));
            rest.remove_prefix(end);
            if (value.find_first_of("\"\\") != std::string::npos)
                return std::nullopt;
        }
        if (!rest.empty()) {
            if (rest.front() != ' ')
                return std::nullopt;
            rest.remove_prefix(1);
        }
        // A repeated key is refused. A record cut after "pid=42" swallows the next record's time
        // as part of its value, and then "device" turns up a second time.
        if (!fields.emplace(key, std::move(value)).second)
            return std::nullopt;
    }

    // A null pointer means the key was absent, which differs from a field that is present but
    // empty, such as backend="".
    const auto field = [&fields](std::string_view key) -> const std::string* {
        const auto it = fields.find(key);
        return it == fields.end() ? nullptr : &it->second;
    };
    const std::string* device = field("device");
    const std::string* command = field("command");
    const std::string* pid = field("pid");
    const std::string* origin = field("origin");
    const std::string* backend = field("backend");
    const std::string* user = field("user");
    const std::string* outcome = field("outcome");
    if (!device || !command || !pid || !origin || !backend || !user || !outcome)
        return std::nullopt;
    const auto number = wholeNumber<int>(*device);
    const auto on = onOff(*command);
    const auto processId = wholeNumber<long>(*pid);
    if (!number || !on || !processId)
        return std::nullopt;
    return AuditRecord{std::move(time), *number, *on, *origin, *backend, *user, *processId, *outcome};
}

std::size_t nextRecordStart(std::string_view line, std::size_t from)
{
    for (std::size_t at = line.find('T', from + 10); at != std::string_view::npos; at = line.find('T', at + 1)) {
        // The T stands ten characters into a time, hence the search from `from` + 10. The strict
        // comparison with the line's size keeps the check for the following space in range. A hit
        // is only a candidate, as a quoted text may hold a time too; the caller still has to parse
        // from there.
        const std::size_t start = at - 10;
        if (start >= from && start + kTimeLength < line.size() && isTime(line.substr(start, kTimeLength)) &&
            line[start + kTimeLength] == ' ')
            return start;
    }
    return std::string_view::npos;
}

std::string auditTime(long long unixMs)
{
    const std::time_t seconds = static_cast<std::time_t>(unixMs / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[64];
    // tm counts years from 1900 and months from 0. For example, 1500 ms gives
    // 1970-01-01T00:00:01.500Z.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(unixMs % 1000));
    return text;
}

}  // namespace korvan
