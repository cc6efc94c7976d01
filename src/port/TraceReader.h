// Reading a trace back for `korvan decode`: a text trace (first line "# korvan port trace
// 1") or a Value Change Dump, told apart by their first bytes. The trace is read as a
// stream, one line at a time: the memory used does not grow with the trace, only with its
// longest line (at most kMaxLineBytes). Every sample goes to the sink as soon as its line is
// whole, so whatever comes before a damaged line or a last line cut short has been read and
// can still be checked. See VcdReader.h for what is taken from a VCD.
#pragma once

#include <charconv>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "port/ParallelPort.h"

namespace korvan {

// The latest time either trace format may give, in microseconds.
inline constexpr std::int64_t kMaxTraceTimeUs = std::int64_t{1} << 53;

// A whole number that is all of text, as both trace formats write it.
template <class T>
std::optional<T> traceNumber(std::string_view text)
{
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

struct TraceSample {
    std::int64_t timeUs;
    std::uint8_t value;
    bool operator==(const TraceSample&) const = default;
};

class VcdReader;

class TraceReader {
public:
    using SampleSink = std::function<void(const TraceSample&)>;
    static constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;

    explicit TraceReader(SampleSink sink);
    ~TraceReader();
    TraceReader(const TraceReader&) = delete;
    TraceReader& operator=(const TraceReader&) = delete;

    // The next bytes of the trace, in any pieces. The first error ends the reading: it is
    // returned, and again by every later call.
    std::optional<PortError> feed(std::string_view bytes);
    // The end of the trace. A last line without its line end is an error of its own (the
    // writer ends every record with one): its record may be cut short, so it is not used.
    std::optional<PortError> finish();

private:
    enum class Format { unknown, text, vcd };

    void detect(bool atEnd);
    void split(std::string_view bytes);
    void line(std::string_view text);
    void fail(std::string message);

    SampleSink sink_;
    Format format_ = Format::unknown;
    std::unique_ptr<VcdReader> vcd_;
    std::string pending_;  // the line not yet ended (before the format is known: all so far)
    std::int64_t lineNumber_ = 0;
    std::optional<PortError> error_;
};

// A whole trace held in memory, read at once: every sample, or the first error.
std::variant<std::vector<TraceSample>, PortError> readTrace(std::string_view text);

// text as it may be shown on a terminal: control characters and bytes outside ASCII as
// \xNN, and at most maxBytes of it (then "...").
std::string printable(std::string_view text, std::size_t maxBytes = 60);

}  // namespace korvan
