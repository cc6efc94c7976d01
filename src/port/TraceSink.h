// Where a trace of the port's writes goes (a text trace or a VCD). Each sink owns a file
// descriptor and writes every record with write(2) at once, without buffering, so the file
// is complete at any moment, and its emergency record can be written from a signal handler.
// A record is written whole or not at all: when a write fails part-way (a full disk, a file
// size limit), a regular file is cut back to the end of the last whole record, and the sink
// writes nothing more, so the trace stays a true account of the writes up to its end.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "port/ParallelPort.h"
#include "port/TraceFile.h"

namespace korvan {

class TraceSink {
public:
    virtual ~TraceSink();
    TraceSink(const TraceSink&) = delete;
    TraceSink& operator=(const TraceSink&) = delete;

    // The lines were written with value at timeUs (microseconds on the clock in use).
    virtual std::optional<PortError> record(std::int64_t timeUs, std::uint8_t value) = 0;
    // The last record, written from a signal handler: the lines went to 0 at timeUs (or at
    // the last record's time, if that is later). Async-signal-safe.
    virtual void emergencyZero(std::int64_t timeUs) noexcept = 0;

    // The file the trace goes to.
    std::optional<FileId> file() const { return fileIdOf(fd_); }

protected:
    TraceSink(int fd, std::string path);

    // Writes all of [data, data + size) as one record; false on failure, now or before
    // (failure() says why).
    bool writeAll(const char* data, std::size_t size) noexcept;
    std::optional<PortError> failure() const;
    // Never earlier than the last record: traces are in time order.
    std::int64_t notBeforeLast(std::int64_t timeUs) noexcept;

    const int fd_;
    const std::string path_;

private:
    void cutBack(std::size_t written) noexcept;

    const bool regular_;
    std::atomic<int> failedErrno_{0};
    std::atomic<std::int64_t> lastUs_{0};
};

// Writes value in decimal at out and returns the end. Async-signal-safe.
char* appendDecimal(char* out, std::int64_t value) noexcept;

// 2026-12-22T06:27:49.123456Z for microseconds since the Unix epoch.
std::string utcText(std::int64_t unixUs);

// The wall clock at time 0 of the clock in use, in microseconds since the Unix epoch, and as
// the traces' headers give it: "2026-12-22T06:27:49.123456Z" (UTC).
std::int64_t wallClockAtTimeZeroUs();
std::string wallClockAtTimeZero();

}  // namespace korvan
