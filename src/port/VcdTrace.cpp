#include "port/VcdTrace.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace korvan {

namespace {

// Identifier codes of the four variables.
constexpr char kData = '!';
constexpr char kBit[3] = {'"', '#', '$'};

constexpr const char* kHeader =
    "$version korvan port trace $end\n"
    "$timescale 1 us $end\n"
    "$scope module port $end\n"
    "$var wire 8 ! data $end\n"
    "$var wire 1 \" d0 $end\n"
    "$var wire 1 # d1 $end\n"
    "$var wire 1 $ d2 $end\n"
    "$upscope $end\n"
    "$enddefinitions $end\n";

}  // namespace

std::variant<std::unique_ptr<VcdTrace>, PortError> VcdTrace::create(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return PortError{"cannot create the trace " + path + ": " + std::strerror(errno)};
    std::unique_ptr<VcdTrace> trace(new VcdTrace(fd, path));
    if (!trace->writeAll(kHeader, std::strlen(kHeader)))
        return *trace->failure();
    return trace;
}

bool VcdTrace::writeChange(std::int64_t timeUs, std::uint8_t value) noexcept
{
    const int last = last_.load(std::memory_order_relaxed);
    if (last == value)
        return true;
    char text[96];
    char* end = text;
    if (stamp_.load(std::memory_order_relaxed) != timeUs) {
        *end++ = '#';
        end = appendDecimal(end, timeUs);
        *end++ = '\n';
        stamp_.store(timeUs, std::memory_order_relaxed);
    }
    *end++ = 'b';
    for (int bit = 7; bit >= 0; --bit)
        *end++ = (value >> bit) & 1 ? '1' : '0';
    *end++ = ' ';
    *end++ = kData;
    *end++ = '\n';
    for (int bit = 0; bit < 3; ++bit) {
        const int now = (value >> bit) & 1;
        if (last >= 0 && ((last >> bit) & 1) == now)
            continue;
        *end++ = static_cast<char>('0' + now);
        *end++ = kBit[bit];
        *end++ = '\n';
    }
    last_.store(value, std::memory_order_relaxed);
    return writeAll(text, static_cast<std::size_t>(end - text));
}

std::optional<PortError> VcdTrace::record(std::int64_t timeUs, std::uint8_t value)
{
    if (!writeChange(notBeforeLast(timeUs), value))
        return failure();
    return std::nullopt;
}

void VcdTrace::emergencyZero(std::int64_t timeUs) noexcept { writeChange(notBeforeLast(timeUs), 0); }

}  // namespace korvan
