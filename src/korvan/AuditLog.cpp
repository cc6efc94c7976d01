/*
 * Turns each command into one line of text and appends it to the file at path_. record builds the
 * line and calls open, which makes the directories and the descriptor when first needed and keeps
 * it for later records. Failures end in complain, so a caller has no result to check. auditLog
 * hands out the shared instance.
 */
#include "korvan/AuditLog.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace korvan {

namespace {

std::string utcNow()
{
    using namespace std::chrono;
    // Seconds and milliseconds both come from this one reading, so they agree: 1500 ms after the
    // epoch gives 00:00:01.500Z.
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(millis));
    return text;
}

// One record is one line, whatever the origin or the message holds.
std::string oneLine(std::string text)
{
    // Without the cast, bytes from 0x80 up would be negative where char is signed and become '?';
    // with it UTF-8 text passes unchanged.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return text;
}

}  // namespace

AuditLog::AuditLog(std::string path) : path_(std::move(path)) {}

AuditLog::~AuditLog()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::string AuditLog::defaultPath()
{
    std::filesystem::path state;
    // A relative XDG_STATE_HOME is ignored; without HOME as well, the log goes under the working
    // directory.
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg == '/')
        state = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        state = std::filesystem::path(home) / ".local" / "state";
    else
        state = ".";
    return (state / "korvan" / "commands.log").string();
}

bool AuditLog::open()
{
    // A failed attempt leaves fd_ at -1, so the next record tries again.
    if (fd_ >= 0)
        return true;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), error);
    if (error) {
        complain(error.message());
        return false;
    }
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        complain(std::strerror(errno));
        return false;
    }
    return true;
}

void AuditLog::complain(const std::string& what)
{
    if (complained_)
        return;
    complained_ = true;
    std::fprintf(stderr, "korvan: cannot write the audit log %s: %s\n", path_.c_str(), what.c_str());
}

void AuditLog::record(int device, bool on, const std::string& origin, const std::optional<PortError>& failure)
{
    if (!open())
        return;
    const std::string line = utcNow() + " device " + std::to_string(device) + (on ? " on" : " off") + " (" +
                             oneLine(origin) + ") " + (failure ? "failed: " + oneLine(failure->message) : "sent") +
                             "\n";
    if (::write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        complain(std::strerror(errno));
}

AuditLog& auditLog()
{
    static std::unique_ptr<AuditLog> log;
    // A changed path replaces the object, which closes the old file and ends the life of
    // references returned earlier.
    if (std::string path = AuditLog::defaultPath(); !log || log->path_ != path)
        log = std::make_unique<AuditLog>(std::move(path));
    return *log;
}

}  // namespace korvan
