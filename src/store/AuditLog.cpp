/*
 * Appends one line per command to a log that several processes may share, and searches such a log
 * for the records of one process. append() and size() open the file when first needed and keep the
 * descriptor until the AuditLog is destroyed. append() returns nothing: a failure is told once on
 * stderr and the command goes on. auditRecordNow() builds the record, and auditLog() hands out the
 * process's log at the default path.
 */
#include "store/AuditLog.h"

#include "store/AuditLogReader.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace korvan {

namespace {

// What stands at the path instead of a regular file, if anything.
const char* notRegular(mode_t mode)
{
    if (S_ISREG(mode))
        return nullptr;
    if (S_ISLNK(mode))
        return "a symbolic link";
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "not a regular file";
}

bool endsMidLine(int fd)
{
    // Reading the last byte needs a descriptor open for reading as well, hence O_RDWR in open().
    // An empty file, or one that cannot be examined, counts as ending with a complete line.
    struct stat st {};
    char last = '\n';
    return ::fstat(fd, &st) == 0 && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n';
}

std::string realUser()
{
    // Looked up once per process. This is the real user, not the effective one, so a set-user-id
    // program still records who ran it.
    static const std::string user = [] {
        const uid_t uid = getuid();
        passwd entry{};
        passwd* found = nullptr;
        std::vector<char> buffer(16384);
        if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && *found->pw_name)
            return std::string(found->pw_name);
        // Without a name in the user database the number is recorded, such as "1000".
        return std::to_string(uid);
    }();
    return user;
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
    // A relative XDG_STATE_HOME is passed over. With HOME=/home/lab alone the result is
    // /home/lab/.local/state/korvan/commands.log; with neither it lies below the current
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
    if (fd_ >= 0)
        return true;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), error);
    if (error) {
        complain(error.message());
        return false;
    }
    // Not following a link and not blocking on a FIFO without a reader; what was opened is
    // checked before anything is written to it.
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        // Saved at once, because the lstat() below may overwrite errno.
        const int openError = errno;
        struct stat st {};
        // lstat() describes a link itself, which is what O_NOFOLLOW refused to open; stat() would
        // describe its target.
        const char* kind = ::lstat(path_.c_str(), &st) == 0 ? notRegular(st.st_mode) : nullptr;
        complain(kind ? std::string("it is ") + kind + ", not a regular file" : std::strerror(openError));
        return false;
    }
    struct stat st {};
    // A FIFO or a device can be opened without an error, so the descriptor is checked too. fd_ is
    // set only after this, and a set fd_ is therefore a regular file.
    if (::fstat(fd, &st) != 0 || notRegular(st.st_mode)) {
        const char* kind = notRegular(st.st_mode);
        complain(kind ? std::string("it is ") + kind + ", not a regular file" : std::strerror(errno));
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void AuditLog::complain(const std::string& what)
{
    if (complained_)
        return;
    complained_ = true;
    std::fprintf(stderr, "korvan: cannot write the audit log %s: %s\n", path_.c_str(), what.c_str());
}

void AuditLog::append(const AuditRecord& record)
{
    if (!open())
        return;
    // A record cut short before (a full disk, by any writer) is ended first, so that this
    // one starts a line of its own.
    const std::string line = (endsMidLine(fd_) ? "\n" : "") + formatAuditRecord(record) + "\n";
    // One call for the whole line: O_APPEND moves to the end for each write, so a line written in
    // two parts could get another process's record in between.
    const ssize_t written = ::write(fd_, line.data(), line.size());
    // A short write is reported but not repeated; the next append finds the broken line and ends
    // it first.
    if (written != static_cast<ssize_t>(line.size()))
        complain(written < 0 ? std::strerror(errno) : "only part of a record was written (is the disk full?)");
}

std::int64_t AuditLog::size()
{
    struct stat st {};
    // Going through open() means that asking for the size creates a missing log.
    if (!open() || ::fstat(fd_, &st) != 0)
        return 0;
    return st.st_size;
}

// False means that no matching record was seen, which includes a log that cannot be opened.
// Nothing is created here.
bool recordedSince(const std::string& path, std::int64_t from, long pid)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    bool found = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::lseek(fd, from, SEEK_SET) == from) {
        // The block ends the reader before its descriptor is closed.
        AuditLogReader reader(fd);
        while (const std::optional<AuditRecord> record = reader.next())
            found = found || record->pid == pid;
    }
    ::close(fd);
    return found;
}

AuditRecord auditRecordNow(int device, bool on, std::string origin, std::string backend, std::string outcome)
{
    using namespace std::chrono;
    const long long unixMs = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return {auditTime(unixMs), device, on, std::move(origin), std::move(backend), realUser(),
            static_cast<long>(getpid()), std::move(outcome)};
}

AuditLog& auditLog()
{
    static std::unique_ptr<AuditLog> log;
    // The path is worked out at each call, so a changed environment leads to a new log. That
    // replaces the old object and closes its file, so a reference from an earlier call must not be
    // kept.
    if (std::string path = AuditLog::defaultPath(); !log || log->path() != path)
        log = std::make_unique<AuditLog>(std::move(path));
    return *log;
}

}  // namespace korvan
