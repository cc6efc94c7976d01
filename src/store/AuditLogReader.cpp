#include "store/AuditLogReader.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace korvan {

namespace {

constexpr std::size_t kChunk = 64 * 1024;
// Device numbers as the senders take them (negative ones only ever as skipped).
constexpr int kMinDevice = -32768;
constexpr int kMaxDevice = 32767;

}  // namespace

AuditLogReader::AuditLogReader(int fd) : fd_(fd), buffer_(kChunk) {}

bool AuditLogReader::fill()
{
    if (atEnd_)
        return false;
    if (start_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
    }
    for (;;) {
        const ssize_t got = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
        if (got > 0) {
            end_ += static_cast<std::size_t>(got);
            return true;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            error_ = std::strerror(errno);
        atEnd_ = true;
        return false;
    }
}

std::optional<std::string> AuditLogReader::nextLine()
{
    tooLong_ = false;
    std::size_t scanned = start_;
    for (;;) {
        if (const void* found = std::memchr(buffer_.data() + scanned, '\n', end_ - scanned)) {
            const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.data());
            tooLong_ = tooLong_ || at - start_ > kMaxRecordLength;
            std::string line = tooLong_ ? std::string() : std::string(buffer_.data() + start_, at - start_);
            start_ = at + 1;
            return line;
        }
        if (end_ - start_ > kMaxRecordLength) {
            // Too long to be a record: nothing more of it is kept, up to its end.
            tooLong_ = true;
            start_ = end_ = 0;
        }
        scanned = end_ - start_;  // fill() moves what is held to the front
        if (!fill()) {
            if (start_ == end_ && !tooLong_)
                return std::nullopt;
            // The last line has no break: a record cut short, or one written without it.
            std::string line = tooLong_ ? std::string() : std::string(buffer_.data() + start_, end_ - start_);
            start_ = end_;
            return line;
        }
    }
}

std::optional<AuditRecord> AuditLogReader::next()
{
    while (std::optional<std::string> line = nextLine()) {
        ++line_;
        std::optional<Found> record;
        if (!tooLong_)
            record = readable(*line);
        if (!record || record->torn)
            if (unreadable_++ == 0)
                firstUnreadable_ = line_;
        if (record)
            return record->record;
    }
    return std::nullopt;
}

std::optional<AuditLogReader::Found> AuditLogReader::readable(std::string_view line)
{
    const auto taken = [](const std::optional<AuditRecord>& record) {
        return record && record->device >= kMinDevice && record->device <= kMaxDevice;
    };
    if (std::optional<AuditRecord> record = parseAuditRecord(line); taken(record))
        return Found{std::move(*record), false};
    // A record cut short (a full disk) with the next one written on after it: the next one
    // starts where a record's time does.
    for (std::size_t at = nextRecordStart(line, 1); at != std::string_view::npos; at = nextRecordStart(line, at + 1))
        if (std::optional<AuditRecord> record = parseAuditRecord(line.substr(at)); taken(record))
            return Found{std::move(*record), true};
    return std::nullopt;
}

}  // namespace korvan
