/*
 * Turns trace bytes, fed in pieces of any size, into samples for a sink. Bytes gather in pending_
 * until detect() settles the format; from then on split() cuts them into lines, and line() parses
 * text records itself or hands VCD lines to the VcdReader. Once fail() has set error_, split()
 * stops and the public calls return it. finish() has to follow the last feed(), or held samples
 * and a cut last line would go unnoticed.
 */
#include "port/TraceReader.h"

#include <cctype>

#include "port/TextTrace.h"
#include "port/VcdReader.h"

namespace korvan {

namespace {

// A VCD says so within its first few lines: a word that begins with '$'.
constexpr std::size_t kDetectBytes = 4096;

std::string_view trimEnd(std::string_view line)
{
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.remove_suffix(1);
    return line;
}

bool startsVcdWord(std::string_view text)
{
    const std::string_view head = text.substr(0, kDetectBytes);
    for (std::size_t i = 0; i < head.size(); ++i)
        if (head[i] == '$' && (i == 0 || std::isspace(static_cast<unsigned char>(head[i - 1]))))
            return true;
    return false;
}

}  // namespace

TraceReader::TraceReader(SampleSink sink) : sink_(std::move(sink)) {}

TraceReader::~TraceReader() = default;

std::optional<PortError> TraceReader::feed(std::string_view bytes)
{
    if (error_)
        return error_;
    if (format_ == Format::unknown) {
        pending_.append(bytes);
        detect(false);
    } else {
        split(bytes);
    }
    return error_;
}

std::optional<PortError> TraceReader::finish()
{
    if (error_)
        return error_;
    if (format_ == Format::unknown)
        detect(true);
    if (error_ || format_ == Format::unknown)
        return error_;
    if (!trimEnd(pending_).empty()) {
        // Bit changes from the whole lines before the cut one are still held in the VcdReader and
        // would otherwise never reach the sink.
        if (vcd_)
            vcd_->flush();
        const std::string_view cut = trimEnd(pending_);
        fail("line " + std::to_string(lineNumber_ + 1) + " is cut short (the trace ends without a line end): \"" +
             printable(cut) + "\" is not used");
    } else if (vcd_) {
        if (auto error = vcd_->end())
            fail("VCD: " + *error);
    }
    return error_;
}

void TraceReader::detect(bool atEnd)
{
    const std::string_view header = kTextTraceHeader;
    const std::string_view start = pending_;
    // The byte after the header must end the line, so "trace 12" is not taken for "trace 1".
    if (start.size() > header.size() && start.substr(0, header.size()) == header &&
        (start[header.size()] == '\n' || start[header.size()] == '\r')) {
        format_ = Format::text;
    } else if (start.size() <= header.size() && header.substr(0, start.size()) == start && !atEnd) {
        return;  // it may still be the text trace's header
    } else if (start == header) {
        format_ = Format::text;
    } else if (startsVcdWord(start)) {
        format_ = Format::vcd;
        vcd_ = std::make_unique<VcdReader>(sink_);
    } else if (atEnd || start.size() >= kDetectBytes) {
        fail("neither a korvan port trace nor a Value Change Dump");
        return;
    } else {
        return;
    }
    // split() appends to pending_, so the bytes it reads must live in another string.
    const std::string first = std::move(pending_);
    pending_.clear();
    split(first);
}

void TraceReader::split(std::string_view bytes)
{
    while (!bytes.empty() && !error_) {
        const std::size_t end = bytes.find('\n');
        const std::string_view part = bytes.substr(0, end);
        // Checked before appending, so a line that never ends cannot fill the memory; a line of
        // exactly kMaxLineBytes passes.
        if (pending_.size() + part.size() > kMaxLineBytes) {
            fail("line " + std::to_string(lineNumber_ + 1) + " is longer than " + std::to_string(kMaxLineBytes) +
                 " bytes");
            return;
        }
        if (end == std::string_view::npos) {
            pending_.append(part);
            return;
        }
        // Counted before line() runs, which knows the header by number 1 and names the line in its
        // errors.
        ++lineNumber_;
        if (pending_.empty()) {
            line(part);
        } else {
            pending_.append(part);
            line(pending_);
            pending_.clear();
        }
        bytes.remove_prefix(end + 1);
    }
}

void TraceReader::line(std::string_view text)
{
    if (vcd_) {
        if (auto error = vcd_->line(text))
            fail("VCD: line " + std::to_string(lineNumber_) + ": " + *error);
        return;
    }
    text = trimEnd(text);
    if (lineNumber_ == 1 || text.empty() || text.front() == '#')
        return;  // the header, blank lines and comments
    const std::size_t space = text.find(' ');
    // -1 stands for a missing or malformed number and fails the range check below. Only one space
    // may separate the two: a second one would stay in front of the value, and traceNumber() skips
    // no blanks.
    const std::int64_t t =
        space == std::string_view::npos ? -1 : traceNumber<std::int64_t>(text.substr(0, space)).value_or(-1);
    const int v = space == std::string_view::npos ? -1 : traceNumber<int>(text.substr(space + 1)).value_or(-1);
    if (t < 0 || t > kMaxTraceTimeUs || v < 0 || v > 255) {
        fail("line " + std::to_string(lineNumber_) + ": not \"TIME VALUE\": \"" + printable(text) + "\"");
        return;
    }
    sink_({t, static_cast<std::uint8_t>(v)});
}

void TraceReader::fail(std::string message) { error_ = PortError{std::move(message)}; }

std::variant<std::vector<TraceSample>, PortError> readTrace(std::string_view text)
{
    std::vector<TraceSample> samples;
    TraceReader reader([&samples](const TraceSample& s) { samples.push_back(s); });
    auto error = reader.feed(text);
    if (!error)
        error = reader.finish();
    // Samples read before the error are dropped here, unlike with a TraceReader that has its own
    // sink.
    if (error)
        return *error;
    return samples;
}

// maxBytes counts bytes of text, not of the result: 60 escaped bytes give 240 characters.
std::string printable(std::string_view text, std::size_t maxBytes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < text.size() && i < maxBytes; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    if (text.size() > maxBytes)
        out += "...";
    return out;
}

}  // namespace korvan
