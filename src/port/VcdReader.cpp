/*
 * Reads a VCD word by word as a state machine whose state outlives the line, so a section or a
 * value may span lines. Header words gather in section_ and words_ until $end; endOfSection() then
 * sets the scale, notes a variable or, at $enddefinitions, picks the role to use and switches to
 * the body. Body words move time_ or go through change(). Whole bytes reach the sink at once,
 * while single bits wait for flush(), which timeStamp() and end() call.
 */
#include "port/VcdReader.h"

#include <cctype>

namespace korvan {

namespace {

// $timescale and $var have a few words; more means their $end is missing.
constexpr std::size_t kMaxSectionWords = 16;

// A range such as "[7:0]" gives nothing, which marks the variable as a whole vector rather than
// one bit.
std::optional<int> bitIndex(std::string_view text)
{
    if (text.size() == 3 && text[0] == '[' && text[2] == ']' && text[1] >= '0' && text[1] <= '7')
        return text[1] - '0';
    return std::nullopt;
}

std::string quoted(std::string_view word) { return "\"" + printable(word) + "\""; }

}  // namespace

VcdReader::VcdReader(TraceReader::SampleSink sink) : sink_(std::move(sink)) {}

std::optional<std::string> VcdReader::line(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
            ++pos;
        const std::size_t start = pos;
        while (pos < text.size() && !std::isspace(static_cast<unsigned char>(text[pos])))
            ++pos;
        // Empty words must not be passed on: headerWord() and bodyWord() read w.front().
        if (pos > start)
            if (auto error = word(text.substr(start, pos - start)))
                return error;
    }
    return std::nullopt;
}

std::optional<std::string> VcdReader::word(std::string_view w)
{
    return inBody_ ? bodyWord(w) : headerWord(w);
}

std::optional<std::string> VcdReader::headerWord(std::string_view w)
{
    if (!section_.empty()) {
        if (w == "$end")
            return endOfSection();
        // The words of other sections, such as a long $comment, are passed over unstored, so they
        // need no limit.
        if (section_ == "$timescale" || section_ == "$var") {
            if (words_.size() == kMaxSectionWords)
                return section_ + " without $end";
            words_.emplace_back(w);
        }
        return std::nullopt;
    }
    // Not VCD, but some writers put a line of their own before the header; a stray $end
    // closes nothing.
    if (w.front() == '$' && w != "$end")
        section_ = w;
    return std::nullopt;
}

std::optional<std::string> VcdReader::endOfSection()
{
    // Both members are emptied before anything can return, so the next section starts from
    // nothing.
    const std::string section = std::move(section_);
    section_.clear();
    std::vector<std::string> words = std::move(words_);
    words_.clear();

    if (section == "$timescale") {
        // Joined so that "10 ns" and "10ns" read alike. Either gives 10/1000 microseconds per
        // tick, and #2500 becomes 25.
        std::string joined;
        for (const auto& w : words)
            joined += w;
        std::size_t digits = 0;
        while (digits < joined.size() && std::isdigit(static_cast<unsigned char>(joined[digits])))
            ++digits;
        const auto count = traceNumber<int>(std::string_view(joined).substr(0, digits));
        static const std::map<std::string, Scale, std::less<>> units = {
            {"s", {1000000, 1}}, {"ms", {1000, 1}}, {"us", {1, 1}},
            {"ns", {1, 1000}},   {"ps", {1, 1000000}}, {"fs", {1, 1000000000}}};
        const auto unit = units.find(std::string_view(joined).substr(digits));
        if (!count || (*count != 1 && *count != 10 && *count != 100) || unit == units.end())
            return "unknown timescale " + quoted(joined);
        // Set afresh from the unit, so a second $timescale replaces the first instead of
        // multiplying it.
        scale_ = unit->second;
        scale_.num *= *count;
    } else if (section == "$var") {
        // wire SIZE ID NAME [RANGE]
        if (words.size() < 4)
            return std::string("short $var");
        const std::string& size = words[1];
        std::string_view name = words[3];
        std::optional<int> bit = words.size() > 4 ? bitIndex(words[4]) : std::nullopt;
        // The index may be a word of its own, "data [3]", or part of the name, "data[3]"; the
        // attached one wins.
        if (const std::size_t bracket = name.find('['); bracket != std::string_view::npos) {
            bit = bitIndex(name.substr(bracket));
            name = name.substr(0, bracket);
        }
        std::optional<Variable> variable;
        if (name == "data" && size == "1" && bit)
            variable = Variable{Role::dataBit, *bit};
        else if (name == "data" && !bit)
            variable = Variable{Role::byte, 0};
        else if (size == "1" && name.size() == 2 && (name[0] == 'd' || name[0] == 'D') && name[1] >= '0' &&
                 name[1] <= '7')
            variable = Variable{Role::lineBit, name[1] - '0'};
        if (variable) {
            if (++portVariables_ > kMaxPortVariables)
                return "more than " + std::to_string(kMaxPortVariables) + " port variables";
            // One identifier may be declared several times, so it keeps a list, and a change
            // reaches every entry.
            variables_[words[2]].push_back(*variable);
            roles_[static_cast<int>(variable->role)] = true;
        }
    } else if (section == "$enddefinitions") {
        if (variables_.empty())
            return std::string("no `data` wire and no d0..d7 wires");
        // The whole byte if there is one, else the bits of data, else the lines.
        use_ = roles_[static_cast<int>(Role::byte)]      ? Role::byte
               : roles_[static_cast<int>(Role::dataBit)] ? Role::dataBit
                                                         : Role::lineBit;
        inBody_ = true;
    }
    return std::nullopt;
}

std::optional<std::string> VcdReader::bodyWord(std::string_view w)
{
    if (inComment_) {
        inComment_ = w != "$end";
        return std::nullopt;
    }
    // Tested before the first character is looked at, because an identifier may itself begin with
    // '#', 'b' or '0'.
    if (awaitingId_) {
        awaitingId_ = false;
        // After a real value vector_ is empty: the identifier is used up but changes nothing.
        if (vector_)
            change(w, *vector_);
        return std::nullopt;
    }
    const char first = w.front();
    if (first == '#')
        return timeStamp(w);
    if (first == 'b' || first == 'B') {
        int v = 0;
        // Only the last eight digits survive the mask, and x or z count as 0: "b1x1" gives 5.
        for (char c : w.substr(1))
            v = ((v << 1) | (c == '1' ? 1 : 0)) & 0xff;
        vector_ = v;
        awaitingId_ = true;
    } else if (first == 'r' || first == 'R') {
        vector_.reset();
        awaitingId_ = true;
    } else if (first == '0' || first == '1' || first == 'x' || first == 'X' || first == 'z' || first == 'Z') {
        // A scalar has its value and identifier in one word: "1%" sets % to 1. x and z count as 0
        // here too.
        change(w.substr(1), first == '1' ? 1 : 0);
    } else if (w == "$comment") {
        inComment_ = true;
    } else if (first != '$') {
        // Other words with '$', such as $dumpvars and its $end, are passed over, so the changes
        // between them are read as usual.
        return "unexpected " + quoted(w);
    }
    return std::nullopt;
}

std::optional<std::string> VcdReader::timeStamp(std::string_view w)
{
    const auto ticks = traceNumber<std::int64_t>(w.substr(1));
    if (!ticks || *ticks < 0 || *ticks > kMaxTraceTimeUs)
        return "bad time stamp " + quoted(w);
    // The held bits belong to the old time_, so they must go out before it moves.
    flush();
    // Dividing the limit avoids an overflow in the product below: at 100 s per tick num is
    // 100000000, and 90071992 is the last tick accepted.
    if (*ticks > kMaxTraceTimeUs / scale_.num)
        return "time stamp " + quoted(w) + " too large";
    // Fractions of a microsecond are dropped: #1999 at 1 ns gives 1.
    time_ = *ticks * scale_.num / scale_.den;
    return std::nullopt;
}

void VcdReader::change(std::string_view id, int value)
{
    const auto it = variables_.find(id);
    if (it == variables_.end())
        return;
    for (const Variable& var : it->second) {
        // A dump may declare both data and d0..d7; only the chosen role counts, or one change
        // would be reported twice.
        if (var.role != use_)
            continue;
        if (use_ == Role::byte) {
            // byte_ starts at -1, so a first value of 0 is still reported.
            if (value != byte_)
                sink_({time_, static_cast<std::uint8_t>(value)});
            byte_ = value;
        } else {
            bits_[static_cast<std::size_t>(var.bit)] = value & 1;
            bitsChanged_ = true;
        }
    }
}

void VcdReader::flush()
{
    if (!bitsChanged_)
        return;
    bitsChanged_ = false;
    int value = 0;
    for (int b = 0; b < 8; ++b)
        value |= bits_[static_cast<std::size_t>(b)] << b;
    // Bits 0 and 2 set give 5. A bit that rises and falls under one time stamp leaves the value as
    // it was and gives no sample; the first value is reported even if 0, as lastFromBits_ is still
    // empty.
    if (lastFromBits_ != value)
        sink_({time_, static_cast<std::uint8_t>(value)});
    lastFromBits_ = value;
}

std::optional<std::string> VcdReader::end()
{
    // Flushed before the checks, so the samples under the last time stamp are delivered even when
    // the dump is unfinished.
    flush();
    if (!inBody_)
        return section_.empty() ? std::string("no $enddefinitions") : section_ + " without $end";
    if (inComment_)
        return std::string("$comment without $end");
    if (awaitingId_ && vector_)
        return std::string("vector value without an identifier");
    return std::nullopt;
}

}  // namespace korvan
