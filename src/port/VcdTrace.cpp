#include "port/VcdTrace.h"

namespace korvan {

namespace {

// Identifier codes: data[0]..data[7], then d0, d1, d2. None is '#' or '$', which some
// readers take for a time stamp or a keyword.
constexpr char kId[11] = {'%', '&', '\'', '(', ')', '*', '+', ',', '-', '.', '/'};

constexpr const char* kDeclarations =
    "$version korvan port trace $end\n"
    "$timescale 1 us $end\n"
    "$scope module port $end\n"
    "$var wire 1 , data [7] $end\n"
    "$var wire 1 + data [6] $end\n"
    "$var wire 1 * data [5] $end\n"
    "$var wire 1 ) data [4] $end\n"
    "$var wire 1 ( data [3] $end\n"
    "$var wire 1 ' data [2] $end\n"
    "$var wire 1 & data [1] $end\n"
    "$var wire 1 % data [0] $end\n"
    "$var wire 1 - d0 $end\n"
    "$var wire 1 . d1 $end\n"
    "$var wire 1 / d2 $end\n"
    "$upscope $end\n"
    "$enddefinitions $end\n";

// How long after the last change the dump ends: long enough to see the lines at rest
// beside a whole command.
constexpr std::int64_t kTailUs = 10000;

}  // namespace

std::variant<std::unique_ptr<VcdTrace>, PortError> VcdTrace::create(const std::string& path,
                                                                    const std::vector<KeptFile>& kept)
{
    auto opened = openTraceFile(path, kept);
    if (auto* error = std::get_if<PortError>(&opened))
        return *error;
    std::unique_ptr<VcdTrace> trace(new VcdTrace(std::get<OpenedTraceFile>(opened).fd, traceFileName(path)));
    const std::string header = "$comment wall clock at time 0: " + wallClockAtTimeZero() + " $end\n" + kDeclarations;
    if (!trace->writeAll(header.data(), header.size()))
        return *trace->failure();
    return trace;
}

VcdTrace::~VcdTrace() { writeEnd(); }

void VcdTrace::writeEnd() noexcept
{
    const std::int64_t stamp = stamp_.load(std::memory_order_relaxed);
    if (stamp < 0 || ended_.exchange(true, std::memory_order_relaxed))
        return;
    char text[32];
    char* end = text;
    *end++ = '#';
    end = appendDecimal(end, stamp + kTailUs);
    *end++ = '\n';
    stamp_.store(stamp + kTailUs, std::memory_order_relaxed);
    writeAll(text, static_cast<std::size_t>(end - text));
}

bool VcdTrace::writeChange(std::int64_t timeUs, std::uint8_t value) noexcept
{
    const int last = last_.load(std::memory_order_relaxed);
    if (last == value)
        return true;
    char text[64];
    char* end = text;
    if (stamp_.load(std::memory_order_relaxed) != timeUs) {
        *end++ = '#';
        end = appendDecimal(end, timeUs);
        *end++ = '\n';
        stamp_.store(timeUs, std::memory_order_relaxed);
    }
    for (int var = 0; var < 11; ++var) {
        const int bit = var < 8 ? var : var - 8;
        const int now = (value >> bit) & 1;
        if (last >= 0 && ((last >> bit) & 1) == now)
            continue;
        *end++ = static_cast<char>('0' + now);
        *end++ = kId[var];
        *end++ = '\n';
    }
    last_.store(value, std::memory_order_relaxed);
    ended_.store(false, std::memory_order_relaxed);
    return writeAll(text, static_cast<std::size_t>(end - text));
}

std::optional<PortError> VcdTrace::record(std::int64_t timeUs, std::uint8_t value)
{
    if (!writeChange(notBeforeLast(timeUs), value))
        return recordFailure();
    return std::nullopt;
}

// Every variable to 0 under its own time stamp, whatever writeChange was doing when the
// signal came, then the closing time stamp: the lines' last value is then 0 for certain.
void VcdTrace::emergencyZero(std::int64_t timeUs) noexcept
{
    char text[64];
    char* end = text;
    const std::int64_t stamp = notBeforeLast(timeUs);
    *end++ = '#';
    end = appendDecimal(end, stamp);
    *end++ = '\n';
    for (char id : kId) {
        *end++ = '0';
        *end++ = id;
        *end++ = '\n';
    }
    stamp_.store(stamp, std::memory_order_relaxed);
    ended_.store(false, std::memory_order_relaxed);
    if (writeAll(text, static_cast<std::size_t>(end - text)))
        writeEnd();
}

}  // namespace korvan
