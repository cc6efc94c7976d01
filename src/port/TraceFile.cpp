#include "port/TraceFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvan {

namespace {

PortError cannotWrite(const std::string& path, const std::string& why)
{
    return PortError{"cannot write the trace " + traceFileName(path) + ": " + why};
}

}  // namespace

std::optional<FileId> fileIdOf(const std::string& path)
{
    if (path == kStandardOutput)
        return fileIdOf(STDOUT_FILENO);
    struct stat st {};
    // Empty on any failure of stat, not just for a missing file.
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

std::optional<FileId> fileIdOf(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

std::string traceFileName(const std::string& path)
{
    return path == kStandardOutput ? std::string("standard output") : path;
}

namespace {

// A descriptor of our own on standard output: a regular file (or a disk) shares the shell's
// open file, so that the trace goes where its offset and O_APPEND say; a pipe, FIFO or
// terminal is opened anew through /proc, so that O_NONBLOCK on it leaves the shell's and
// other programs' descriptors as they were. A socket is shared: its writes ask for
// MSG_DONTWAIT each (TraceSink.cpp).
int openStandardOutput()
{
    struct stat st {};
    if (::fstat(STDOUT_FILENO, &st) != 0)
        return -1;
    if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode) || S_ISSOCK(st.st_mode))
        return ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    const int fd = ::open("/proc/self/fd/1", O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    // A pipe whose reader has gone, as a write to it would say.
    if (fd < 0 && errno == ENXIO)
        errno = EPIPE;
    return fd;
}

}  // namespace

std::variant<OpenedTraceFile, PortError> openTraceFile(const std::string& path, const std::vector<KeptFile>& kept)
{
    const bool standardOutput = path == kStandardOutput;
    // O_NONBLOCK: a FIFO without a reader fails with ENXIO at once instead of waiting for one,
    // and a reader that stops taking the trace ends the trace, never holds up a sequence.
    const int fd = standardOutput ? openStandardOutput()
                                  : ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0) {
        if (errno == ENXIO && !standardOutput)
            return cannotWrite(path, "it is a FIFO that no program reads: start the reader first (for example "
                                     "korvan decode - < " + path + ")");
        if (standardOutput)
            return cannotWrite(path, std::strerror(errno));
        return PortError{"cannot create the trace " + path + ": " + std::strerror(errno)};
    }
    auto fail = [fd, &path](const std::string& why) -> PortError {
        ::close(fd);
        return cannotWrite(path, why);
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fail(std::strerror(errno));
    const FileId id{st.st_dev, st.st_ino};
    for (const KeptFile& file : kept)
        if (file.id == id)
            return fail("it is " + file.what + ": give the trace a file of its own");
    // A file on a disk is written as it comes; anything else keeps O_NONBLOCK.
    if (!standardOutput && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
        if (S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0)
            return fail(std::strerror(errno));
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            return fail(std::strerror(errno));
    }
    return OpenedTraceFile{fd, id};
}

}  // namespace korvan
