// Follows the audit log as every sender appends to it (the console, `korvan send`, `group`,
// other stations): the station's one way of hearing what was switched on its port by
// another process. The first read() goes through the whole log; each later one reads only
// what was appended since, whole lines only (a record still being written waits for the
// next call). A log replaced by another file, or cut short, is read again from its start.
//
// wait() sleeps until the log's directory says a file in it changed (DirectoryWatch.h), at
// most the given time; wake() ends a wait at once, from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "store/AuditRecord.h"
#include "station/DirectoryWatch.h"

namespace korvan::station {

class AuditFollower {
public:
    explicit AuditFollower(std::filesystem::path log);
    ~AuditFollower();
    AuditFollower(const AuditFollower&) = delete;
    AuditFollower& operator=(const AuditFollower&) = delete;

    // Each new record, in the log's order. A problem reading the log is returned (once
    // until it goes away); a log that does not exist yet is none.
    std::optional<std::string> read(const std::function<void(const AuditRecord&)>& each);

    void wait(std::chrono::milliseconds most) { watch_->wait(most); }
    void wake() { watch_->wake(); }

private:
    bool reopen();
    std::optional<std::string> readFrom(int fd, const std::function<void(const AuditRecord&)>& each);

    const std::filesystem::path log_;
    int fd_ = -1;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
    std::uint64_t offset_ = 0;  // where the next whole line starts
    int lines_ = -1;            // a memory file holding whole lines for the reader
    std::unique_ptr<DirectoryWatch> watch_;
    std::string lastProblem_;
};

}  // namespace korvan::station
