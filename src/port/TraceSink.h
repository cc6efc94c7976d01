// Where a trace of the port's writes goes (a text trace or a VCD). Each sink owns a file
// descriptor and writes every record with write(2) at once, without buffering, so the file
// is complete at any moment, and its emergency record can be written from a signal handler.
// A record is written whole or not at all: when a write fails part-way (a full disk, a file
// size limit), a regular file is cut back to the end of the last whole record, and the sink
// writes nothing more, so the trace stays a true account of the writes up to its end.
// Nothing is ever waited for: a pipe, FIFO, terminal or socket is written without blocking,
// and one whose reader stops taking the trace ends the trace there (incomplete() says so
// after the sequence), while the sequence goes on. A sink's failure is shared with the
// processes forked from it (the guardian), so that none of them writes after the end.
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

    // Why the trace has ended before the writes did, when its reader stopped taking it.
    std::optional<std::string> incomplete() const;

protected:
    TraceSink(int fd, std::string path);

    // Writes all of [data, data + size) as one record; false on failure, now or before
    // (failure() says why).
    bool writeAll(const char* data, std::size_t size) noexcept;
    std::optional<PortError> failure() const;
    // What a record that was not written means for the port's write: a failure, unless the
    // trace's reader only stopped taking it (the trace ends, the sequence goes on).
    std::optional<PortError> recordFailure() const;
    // Never earlier than the last record: traces are in time order.
    std::int64_t notBeforeLast(std::int64_t timeUs) noexcept;

    const int fd_;
    const std::string path_;

private:
    void cutBack(std::size_t written) noexcept;
    ssize_t writeOnce(const char* data, std::size_t size) noexcept;
    bool stalled() const;

    const bool regular_;
    const bool socket_;
    // errno of the write that ended the trace, 0 while it goes on; in a page shared with
    // forked processes.
    std::atomic<int>* failedErrno_;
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
