#include "port/TextTrace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace korvan {

std::string utcText(std::int64_t unixUs)
{
    const std::time_t seconds = static_cast<std::time_t>(unixUs / 1'000'000 - (unixUs % 1'000'000 < 0 ? 1 : 0));
    const long micros = static_cast<long>(unixUs - static_cast<std::int64_t>(seconds) * 1'000'000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + n, sizeof text - n, ".%06ldZ", micros);
    return text;
}

std::variant<std::unique_ptr<TextTrace>, PortError> TextTrace::create(const std::string& path,
                                                                     std::optional<std::int64_t> wallClockAtZeroUs)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return PortError{"cannot create the trace " + path + ": " + std::strerror(errno)};
    std::unique_ptr<TextTrace> trace(new TextTrace(fd, path));
    std::string header = std::string(kTextTraceHeader) + "\n";
    if (wallClockAtZeroUs)
        header += kWallClockComment + utcText(*wallClockAtZeroUs) + "\n";
    if (!trace->writeAll(header.data(), header.size()))
        return *trace->failure();
    return trace;
}

bool TextTrace::writeLine(std::int64_t timeUs, std::uint8_t value) noexcept
{
    char line[48];
    char* end = appendDecimal(line, timeUs);
    *end++ = ' ';
    end = appendDecimal(end, value);
    *end++ = '\n';
    return writeAll(line, static_cast<std::size_t>(end - line));
}

std::optional<PortError> TextTrace::record(std::int64_t timeUs, std::uint8_t value)
{
    if (!writeLine(notBeforeLast(timeUs), value))
        return failure();
    return std::nullopt;
}

void TextTrace::emergencyZero(std::int64_t timeUs) noexcept { writeLine(notBeforeLast(timeUs), 0); }

}  // namespace korvan
