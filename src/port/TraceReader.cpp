#include "port/TraceReader.h"

#include <array>
#include <cctype>
#include <charconv>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "port/TextTrace.h"

namespace korvan {

namespace {

using Result = std::variant<std::vector<TraceSample>, PortError>;

constexpr std::int64_t kMaxTimeUs = std::int64_t{1} << 53;

template <class T>
std::optional<T> number(std::string_view text)
{
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string_view trimEnd(std::string_view line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    return line;
}

Result readText(std::string_view text)
{
    std::vector<TraceSample> samples;
    int lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trimEnd(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        if (lineNumber == 1 || line.empty() || line.front() == '#')
            continue;
        const std::size_t space = line.find(' ');
        const std::int64_t t = space == std::string_view::npos ? -1 : number<std::int64_t>(line.substr(0, space)).value_or(-1);
        const int v = space == std::string_view::npos ? -1 : number<int>(line.substr(space + 1)).value_or(-1);
        if (t < 0 || t > kMaxTimeUs || v < 0 || v > 255)
            return PortError{"line " + std::to_string(lineNumber) + ": not \"TIME VALUE\": " + std::string(line)};
        samples.push_back({t, static_cast<std::uint8_t>(v)});
    }
    return samples;
}

// The words of a VCD, one at a time.
class Words {
public:
    explicit Words(std::string_view text) : text_(text) {}

    std::optional<std::string_view> next()
    {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
        if (pos_ == text_.size())
            return std::nullopt;
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
        return text_.substr(start, pos_ - start);
    }

    // The words up to $end, which is consumed; nullopt when it never comes.
    std::optional<std::vector<std::string_view>> upToEnd()
    {
        std::vector<std::string_view> words;
        while (auto word = next()) {
            if (*word == "$end")
                return words;
            words.push_back(*word);
        }
        return std::nullopt;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Microseconds per tick as a fraction.
struct Scale {
    std::int64_t num = 1;
    std::int64_t den = 1;
};

std::optional<Scale> timescale(const std::vector<std::string_view>& words)
{
    std::string joined;
    for (auto w : words)
        joined += w;
    std::size_t digits = 0;
    while (digits < joined.size() && std::isdigit(static_cast<unsigned char>(joined[digits])))
        ++digits;
    const auto count = number<int>(std::string_view(joined).substr(0, digits));
    if (!count || (*count != 1 && *count != 10 && *count != 100))
        return std::nullopt;
    static const std::map<std::string, Scale, std::less<>> units = {
        {"s", {1000000, 1}}, {"ms", {1000, 1}}, {"us", {1, 1}},
        {"ns", {1, 1000}},   {"ps", {1, 1000000}}, {"fs", {1, 1000000000}}};
    const auto unit = units.find(std::string_view(joined).substr(digits));
    if (unit == units.end())
        return std::nullopt;
    Scale s = unit->second;
    s.num *= *count;
    return s;
}

// What a variable carries: the whole byte, one bit of `data`, or one line dN.
enum class Role { byte, dataBit, lineBit };

struct Variable {
    Role role;
    int bit;
};

std::optional<int> bitIndex(std::string_view text)
{
    if (text.size() == 3 && text[0] == '[' && text[2] == ']' && text[1] >= '0' && text[1] <= '7')
        return text[1] - '0';
    return std::nullopt;
}

// The variable a $var declares ("wire SIZE ID NAME [RANGE]"), if it is one of the port's.
std::optional<Variable> portVariable(const std::vector<std::string_view>& body)
{
    const std::string_view size = body[1];
    std::string_view name = body[3];
    std::optional<int> bit = body.size() > 4 ? bitIndex(body[4]) : std::nullopt;
    if (const std::size_t bracket = name.find('['); bracket != std::string_view::npos) {
        bit = bitIndex(name.substr(bracket));
        name = name.substr(0, bracket);
    }
    if (name == "data" && size == "1" && bit)
        return Variable{Role::dataBit, *bit};
    if (name == "data" && !bit)
        return Variable{Role::byte, 0};
    if (size == "1" && name.size() == 2 && (name[0] == 'd' || name[0] == 'D') && name[1] >= '0' && name[1] <= '7')
        return Variable{Role::lineBit, name[1] - '0'};
    return std::nullopt;
}

Result readVcd(std::string_view text)
{
    Words words(text);
    Scale scale;
    std::map<std::string, std::vector<Variable>, std::less<>> variables;
    std::set<Role> roles;
    std::optional<std::string_view> word;
    auto error = [](const std::string& message) { return PortError{"VCD: " + message}; };

    // Declarations.
    for (;;) {
        word = words.next();
        if (!word)
            return error("no $enddefinitions");
        if (*word == "$enddefinitions") {
            if (!words.upToEnd())
                return error("$enddefinitions without $end");
            break;
        }
        if (word->front() != '$')
            continue;  // not VCD, but some writers put a line of their own in the header
        auto body = words.upToEnd();
        if (!body)
            return error(std::string(*word) + " without $end");
        if (*word == "$timescale") {
            auto s = timescale(*body);
            if (!s)
                return error("unknown timescale");
            scale = *s;
        } else if (*word == "$var") {
            if (body->size() < 4)
                return error("short $var");
            if (auto variable = portVariable(*body)) {
                variables[std::string((*body)[2])].push_back(*variable);
                roles.insert(variable->role);
            }
        }
    }
    if (variables.empty())
        return error("no `data` wire and no d0..d7 wires");
    // The whole byte if there is one, else the bits of data, else the lines.
    const Role use = roles.count(Role::byte) ? Role::byte : roles.count(Role::dataBit) ? Role::dataBit : Role::lineBit;
    const bool haveData = use == Role::byte;

    std::vector<TraceSample> samples;
    std::int64_t time = 0;
    int fromData = -1;
    std::array<int, 8> bits{};
    std::optional<int> lastFromBits;
    auto flushBits = [&] {
        if (haveData)
            return;
        int value = 0;
        for (int b = 0; b < 8; ++b)
            value |= bits[static_cast<std::size_t>(b)] << b;
        if (lastFromBits != value)
            samples.push_back({time, static_cast<std::uint8_t>(value)});
        lastFromBits = value;
    };
    bool anyChange = false;
    auto change = [&](std::string_view id, std::string_view value) {
        const auto it = variables.find(id);
        if (it == variables.end())
            return;
        int v = 0;
        for (char c : value)
            v = ((v << 1) | (c == '1' ? 1 : 0)) & 0xff;
        for (const Variable& var : it->second) {
            if (var.role != use)
                continue;
            if (use == Role::byte) {
                if (v != fromData)
                    samples.push_back({time, static_cast<std::uint8_t>(v)});
                fromData = v;
            } else {
                bits[static_cast<std::size_t>(var.bit)] = v & 1;
                anyChange = true;
            }
        }
    };
    while ((word = words.next())) {
        const std::string_view w = *word;
        const char first = w.front();
        if (first == '#') {
            const auto ticks = number<std::int64_t>(w.substr(1));
            if (!ticks || *ticks < 0 || *ticks > kMaxTimeUs)
                return error("bad time stamp " + std::string(w));
            if (anyChange)
                flushBits();
            anyChange = false;
            if (*ticks > kMaxTimeUs / scale.num)
                return error("time stamp " + std::string(w) + " too large");
            time = *ticks * scale.num / scale.den;
        } else if (first == 'b' || first == 'B') {
            const auto id = words.next();
            if (!id)
                return error("vector value without an identifier");
            change(*id, w.substr(1));
        } else if (first == 'r' || first == 'R') {
            words.next();
        } else if (first == '0' || first == '1' || first == 'x' || first == 'X' || first == 'z' || first == 'Z') {
            change(w.substr(1), w.substr(0, 1));
        } else if (w == "$comment") {
            if (!words.upToEnd())
                return error("$comment without $end");
        } else if (first != '$') {
            return error("unexpected \"" + std::string(w) + "\"");
        }
    }
    if (anyChange)
        flushBits();
    return samples;
}

}  // namespace

std::variant<std::vector<TraceSample>, PortError> readTrace(std::string_view text)
{
    const std::string_view header = kTextTraceHeader;
    if (text.substr(0, header.size()) == header &&
        (text.size() == header.size() || text[header.size()] == '\n' || text[header.size()] == '\r'))
        return readText(text);
    std::size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start])))
        ++start;
    if ((start < text.size() && text[start] == '$') || text.find("$enddefinitions") != std::string_view::npos)
        return readVcd(text);
    return PortError{"neither a korvan port trace nor a Value Change Dump"};
}

}  // namespace korvan
