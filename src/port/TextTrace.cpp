/*
 * Writes a trace of the data lines as text, one "time value" line per change handed in, after a
 * header written by create(). Normal records and the emergency zero share writeLine(), which
 * formats on the stack.
 */
#include "port/TextTrace.h"

namespace korvan {

std::variant<std::unique_ptr<TextTrace>, PortError> TextTrace::create(const std::string& path,
                                                                      const std::vector<KeptFile>& kept,
                                                                      std::optional<std::int64_t> wallClockAtZeroUs)
{
    auto opened = openTraceFile(path, kept);
    if (auto* error = std::get_if<PortError>(&opened))
        return *error;
    // The trace takes over the descriptor before the header is written, so a failed header write
    // returns with the object already responsible for it.
    std::unique_ptr<TextTrace> trace(new TextTrace(std::get<OpenedTraceFile>(opened).fd, traceFileName(path)));
    std::string header = std::string(kTextTraceHeader) + "\n";
    if (wallClockAtZeroUs)
        header += kWallClockComment + utcText(*wallClockAtZeroUs) + "\n";
    if (!trace->writeAll(header.data(), header.size()))
        return *trace->failure();
    return trace;
}

bool TextTrace::writeLine(std::int64_t timeUs, std::uint8_t value) noexcept
{
    // The longest line needs 25 characters: 20 for a 64-bit time with its sign, a space, 3 digits
    // and the newline. Time 1500 with value 4 gives "1500 4" and a newline, 7 bytes without a
    // terminating null.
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
        return recordFailure();
    return std::nullopt;
}

void TextTrace::emergencyZero(std::int64_t timeUs) noexcept { writeLine(notBeforeLast(timeUs), 0); }

}  // namespace korvan
