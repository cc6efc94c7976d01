/*
 * Serialises senders with an exclusive flock on a file chosen per port, and keeps a one-byte mark
 * that tells the next holder whether the last sequence was ended. The open functions pick the file
 * and hand its descriptor, plus a descriptor for the mark or -1, to a PortLock that closes both. A
 * sequence runs as acquire(), takeMark(), markEnded(), release(): the mark is only meaningful
 * while the flock is held, because nothing else orders its reads and writes between processes. A
 * busy port is polled, and the holder's pid is looked up for the messages.
 */
#include "port/PortLock.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace korvan {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(1);
constexpr const char* kSharedLockDir = "/run/lock";
constexpr const char* kSimulatedLockName = "simulated-port.lock";
// The mark is this single character at offset 0 of the mark file, so each update overwrites the
// previous one and the file never grows.
constexpr char kMarkEnded = '1';
constexpr char kMarkInUse = '0';

std::string errnoText() { return std::strerror(errno); }

// "30 s", "1.5 s", "0.25 s"
std::string seconds(std::chrono::milliseconds ms)
{
    // Three decimals hold a millisecond count exactly. 30000 gives "30.000", loses its zeros to
    // become "30." and then its point; 250 gives "0.250" and ends as "0.25 s". The point stops the
    // stripping, so the zeros of 30 survive.
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(ms.count()) / 1000.0);
    std::string s = text;
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.')
        s.pop_back();
    return s + " s";
}

// Why dir cannot hold a private lock, if it cannot: it must be a real directory (not a
// symbolic link) of this user, closed to everyone else.
std::optional<std::string> notPrivate(const std::string& dir)
{
    struct stat st {};
    // lstat looks at the name itself, so a symbolic link shows up as a link and fails the
    // directory test below, even when its target would pass.
    if (::lstat(dir.c_str(), &st) != 0)
        return dir + ": " + errnoText();
    if (!S_ISDIR(st.st_mode))
        return dir + " is not a directory";
    if (st.st_uid != ::geteuid())
        return dir + " belongs to uid " + std::to_string(st.st_uid) + ", not to this user";
    // Any permission bit for group or others is enough to refuse: 0700 passes, while 0750 leaves
    // 050 and is reported as "mode 0750".
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return dir + " is open to other users (mode " + mode + ")";
    }
    return std::nullopt;
}

// Creates dir private to the user if it is missing, then checks it.
std::optional<std::string> privateDirectory(const std::string& dir)
{
    // An existing entry of any type is accepted here and judged by notPrivate(), which therefore
    // runs on new and old directories alike. Only the last path component is created; its parent
    // must exist.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return "cannot create " + dir + ": " + errnoText();
    return notPrivate(dir);
}

// A file in /run/lock that every user of the port may open, without following a link: it
// is created when missing (not opened with O_CREAT when it exists, which a sticky directory
// may refuse for another user's file). -1 when it cannot be opened.
int openSharedFile(const std::string& path, int access, mode_t mode)
{
    // Another process may create the file between the two opens. O_EXCL then fails with EEXIST,
    // and the second round opens that process's file without O_CREAT.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::open(path.c_str(), access | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(path.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode);
            if (fd >= 0)
                ::fchmod(fd, mode);  // whatever the umask
            else if (errno == EEXIST)
                continue;
        }
        struct stat st {};
        // O_NONBLOCK keeps the open from hanging on a FIFO left under this name; whatever is not a
        // regular file is closed again here and counts as unavailable.
        if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    return -1;
}

std::string markPath(const std::string& name)
{
    return std::string(kSharedLockDir) + "/korvan-ieee1284-" + name + ".state";
}

std::string safeName(const std::string& name)
{
    // Replacing every other character, the slash included, keeps the result a single file name:
    // "a/b" becomes "a_b", while "0x378" stays as it is. The cast is needed because isalnum is
    // undefined for negative char values.
    std::string safe;
    for (char c : name)
        safe += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_') ? c : '_';
    return safe;
}

void toStderr(const std::string& text) { std::fprintf(stderr, "korvan: %s\n", text.c_str()); }

}  // namespace

std::variant<std::string, PortError> simulatedLockDirectory()
{
    // A relative value is ignored, as it would name a different directory for each working
    // directory. Once an absolute one is set, a failure is returned instead of trying the next
    // place: a lock excludes only those senders that open the same file.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        const std::string dir = std::string(runtime) + "/korvan";
        if (auto problem = privateDirectory(dir))
            return PortError{"the simulated port's lock: " + *problem + " (XDG_RUNTIME_DIR)"};
        return dir;
    }
    // Where a login session's XDG_RUNTIME_DIR is, so that a cron job without one still meets
    // the desktop's console on the same lock.
    const std::string uid = std::to_string(::geteuid());
    // The session directory is used only if it already exists and passes the check; nothing
    // creates it here. Otherwise the choice falls to /tmp.
    if (const std::string session = "/run/user/" + uid; !notPrivate(session)) {
        const std::string dir = session + "/korvan";
        if (auto problem = privateDirectory(dir))
            return PortError{"the simulated port's lock: " + *problem};
        return dir;
    }
    // Anyone can create names in /tmp, so this directory may already exist under another owner;
    // the ownership check in notPrivate() refuses it then.
    const std::string dir = "/tmp/korvan-" + uid;
    if (auto problem = privateDirectory(dir))
        return PortError{"the simulated port's lock: " + *problem + "; remove it or set XDG_RUNTIME_DIR"};
    return dir;
}

PortLock::PortLock(int fd, std::string path, std::string what, int markFd)
    : fd_(fd), markFd_(markFd), path_(std::move(path)), what_(std::move(what))
{
}

PortLock::~PortLock()
{
    // After openFile() both members can hold the same descriptor, which must be closed once only:
    // a second close could hit a descriptor that another thread has just been given.
    if (markFd_ >= 0 && markFd_ != fd_)
        ::close(markFd_);
    ::close(fd_);
}

// Call it with the lock held, once per sequence. If the sender dies before markEnded(), the in-use
// mark stays in the file and the next holder gets false.
bool PortLock::takeMark()
{
    char mark = kMarkEnded;
    const ssize_t got = markFd_ < 0 ? -1 : ::pread(markFd_, &mark, 1, 0);
    // An empty file reads 0 bytes and counts as ended. A failed read or a missing mark file gives
    // -1, so the answer is false whatever the initial value of mark.
    const bool ended = got == 0 || (got == 1 && mark == kMarkEnded);
    if (markFd_ >= 0)
        (void)!::pwrite(markFd_, &kMarkInUse, 1, 0);
    return ended;
}

// Belongs after the lines are back at 0 and before release(); once the lock is gone, the next
// holder may already have read the mark.
void PortLock::markEnded()
{
    if (markFd_ >= 0)
        (void)!::pwrite(markFd_, &kMarkEnded, 1, 0);
}

PortLock::Opened PortLock::openNode(const std::string& path, const std::string& what)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return PortError{"cannot open " + path + " to lock " + what + ": " + errnoText()};
    const std::string node = path.substr(path.find_last_of('/') + 1);
    // A mark file that cannot be opened gives -1 and does not fail the opening: the lock works
    // without it, and takeMark() then answers false.
    return std::unique_ptr<PortLock>(new PortLock(fd, path, what, openSharedFile(markPath(safeName(node)), O_RDWR, 0666)));
}

PortLock::Opened PortLock::openShared(const std::string& portName, const std::string& what)
{
    const std::string path = std::string(kSharedLockDir) + "/korvan-ieee1284-" + safeName(portName) + ".lock";
    for (int attempt = 0; attempt < 2; ++attempt) {
        // flock needs no write access, so read-only is enough and 0644 lets other users lock a
        // file they cannot change. The mark has to be written by all of them, hence its separate
        // file with mode 0666.
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd >= 0)
                ::fchmod(fd, 0644);  // every user that may reach the port may lock it
            else if (errno == EEXIST)
                continue;
        }
        if (fd < 0)
            break;
        return std::unique_ptr<PortLock>(
            new PortLock(fd, path, what, openSharedFile(markPath(safeName(portName)), O_RDWR, 0666)));
    }
    return PortError{"cannot open the lock file " + path + " of " + what + ": " + errnoText()};
}

PortLock::Opened PortLock::openSimulated()
{
    auto dir = simulatedLockDirectory();
    if (auto* error = std::get_if<PortError>(&dir))
        return *error;
    return openFile(std::get<std::string>(dir) + "/" + kSimulatedLockName, "the simulated port");
}

PortLock::Opened PortLock::openFile(const std::string& path, const std::string& what)
{
    // Opened for writing because this descriptor also carries the mark, unlike the read-only ones
    // of openNode() and openShared().
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return PortError{"cannot open the lock file " + path + " of " + what + ": " + errnoText()};
    struct stat st {};
    // Only a regular file can keep the byte. For a device such as /dev/null the mark descriptor is
    // -1, and locking still works.
    const bool markable = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    return std::unique_ptr<PortLock>(new PortLock(fd, path, what, markable ? fd : -1));
}

std::optional<PortError> PortLock::acquire(const Wait& wait)
{
    const auto& notice = wait.notice ? wait.notice : std::function<void(const std::string&)>(toStderr);
    const auto start = std::chrono::steady_clock::now();
    bool noticed = false;
    for (;;) {
        // The attempt comes before the time check, so a limit of 0 still gets one try and then
        // fails without sleeping.
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            if (noticed)
                notice(what_ + " is free again");
            return std::nullopt;
        }
        // EWOULDBLOCK means another holder and EINTR a signal; both go on to the checks below.
        // Other errors would not pass with waiting and end the call at once.
        if (errno != EWOULDBLOCK && errno != EINTR)
            return PortError{"cannot lock " + what_ + " (" + path_ + "): " + errnoText()};
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (waited >= wait.limit)
            return PortError{busyText() + " for " + seconds(wait.limit) + " (port_wait): not sent"};
        if (wait.abandon && wait.abandon())
            return PortError{busyText() + " and the program is ending: not sent"};
        // The notice is given once per wait, and "is free again" follows only if it was given, so
        // a short wait stays silent.
        if (!noticed && waited >= wait.noticeAfter) {
            notice(busyText() + "; waiting up to " + seconds(wait.limit));
            noticed = true;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

// Unlocking acts on the open file description, so it also ends the lock for a forked process that
// shares it. Closing one copy of the descriptor does not.
void PortLock::release() { ::flock(fd_, LOCK_UN); }

std::string PortLock::busyText() const
{
    const std::optional<long> pid = holder();
    std::string text = what_ + " is in use by another sender";
    if (!pid)
        return text;
    // The kernel names the process that took the lock; a forked guardian shares it and holds
    // it on after that sender has died, while it puts the lines back to 0.
    if (::kill(static_cast<pid_t>(*pid), 0) != 0 && errno == ESRCH)
        return text + " (pid " + std::to_string(*pid) + ", which has ended: its guardian holds the port while it "
                                                          "puts the lines back to 0)";
    return text + " (pid " + std::to_string(*pid) + ")";
}

// /proc/locks: "1: FLOCK  ADVISORY  WRITE 4242 00:1a:12345 0 EOF", a waiter with "->" after
// the number; the device as hexadecimal major:minor, then the inode.
std::optional<long> PortLock::holder() const
{
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        return std::nullopt;
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, device;
        long pid = 0;
        // A waiter's line reads "1: -> FLOCK ...", which puts the arrow in kind; it is skipped
        // because its pid is not the holder's. Record locks have another kind and are skipped too.
        if (!(fields >> number >> kind) || kind == "->" || kind != "FLOCK")
            continue;
        if (!(fields >> mode >> access >> pid >> device))
            continue;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(device.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3)
            continue;
        // Device and inode together identify the file: "00:1a:12345" matches major 0, minor 26,
        // inode 12345.
        if (major == ::major(st.st_dev) && minor == ::minor(st.st_dev) && inode == st.st_ino)
            return pid;
    }
    return std::nullopt;
}

}  // namespace korvan
