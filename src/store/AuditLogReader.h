// Reads an audit log (see AuditRecord.h) as a stream, one record at a time, in memory
// bounded whatever the size of the log: a line is held only up to kMaxRecordLength bytes,
// and a longer one is skipped without being kept. Lines that are not records (damage, a
// record cut short by a full disk, a device number no sender takes) are counted and skipped,
// so the rest still counts; a record written on after one that was cut short is found again
// at its own start.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/AuditRecord.h"

namespace korvan {

class AuditLogReader {
public:
    static constexpr std::size_t kMaxRecordLength = 8192;

    // Reads from the open descriptor `fd` (a file or a pipe); the caller keeps it open.
    explicit AuditLogReader(int fd);

    // The next record, or none at the end of the log or after a read error (see error()).
    std::optional<AuditRecord> next();

    // How many lines were not records, and the number of the first of them (counting from 1).
    std::size_t unreadableLines() const { return unreadable_; }
    std::size_t firstUnreadableLine() const { return firstUnreadable_; }
    // Why reading stopped before the end, if it did.
    const std::optional<std::string>& error() const { return error_; }

private:
    // The next line without its break, or none at the end; sets tooLong_ for a line cut off.
    std::optional<std::string> nextLine();
    bool fill();
    struct Found {
        AuditRecord record;
        bool torn;  // found after the remains of a record cut short
    };
    static std::optional<Found> readable(std::string_view line);

    int fd_;
    std::vector<char> buffer_;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    bool atEnd_ = false;
    bool tooLong_ = false;
    std::size_t line_ = 0;
    std::size_t unreadable_ = 0;
    std::size_t firstUnreadable_ = 0;
    std::optional<std::string> error_;
};

}  // namespace korvan
