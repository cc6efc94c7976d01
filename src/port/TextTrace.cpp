#include "port/TextTrace.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace korvan {

std::variant<std::unique_ptr<TextTrace>, PortError> TextTrace::create(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return PortError{"cannot create the trace " + path + ": " + std::strerror(errno)};
    std::unique_ptr<TextTrace> trace(new TextTrace(fd, path));
    const std::string header = std::string(kTextTraceHeader) + "\n";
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
