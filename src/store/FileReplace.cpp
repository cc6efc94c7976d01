/*
 * Writes whole files durably, either over an existing one through a temporary file and a rename,
 * or as a new file that must not exist yet. Both paths set the mode, write all bytes and flush
 * before they report success, and both return an empty optional on success or a message on
 * failure.
 */
#include "store/FileReplace.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvan {
namespace {

bool writeAll(int fd, std::string_view bytes)
{
    // write may take only part of the bytes, so the loop goes on with the rest. On failure errno
    // is left for the caller's message.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

std::string temporaryPrefix(const std::filesystem::path& path)
{
    return "." + path.filename().string() + ".korvan-tmp-";
}

std::optional<std::string> replaceFile(const std::filesystem::path& path, std::string_view bytes,
                                       mode_t mode)
{
    const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
    std::string temp = (dir / (temporaryPrefix(path) + "XXXXXX")).string();
    // mkstemp writes the chosen name into `temp`, which the later steps use. The file shares the
    // target's directory because rename cannot cross file systems.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return path.string() + ": cannot create a temporary file: " + std::strerror(errno);

    auto fail = [&](const char* step) {
        // The message is built first, since unlink may change errno.
        const std::string message = path.string() + ": " + step + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return message;
    };
    // mkstemp creates the file with mode 0600, so the wanted mode is set explicitly.
    if (::fchmod(fd, mode) != 0 || !writeAll(fd, bytes) || ::fsync(fd) != 0) {
        const std::string message = fail("cannot write");
        ::close(fd);
        return message;
    }
    if (::close(fd) != 0)
        return fail("cannot write");
    if (::rename(temp.c_str(), path.c_str()) != 0)
        return fail("cannot replace the file");

    // The rename is durable only once the directory entry is on disk.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new content is already in place here, so a failed flush of the directory is not
    // reported.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return std::nullopt;
}

std::optional<std::string> createNewFile(const std::filesystem::path& path, std::string_view bytes, mode_t mode)
{
    // O_EXCL makes the existence check and the creation one step.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        if (errno == EEXIST)
            return path.string() + " exists already (move it away first)";
        return path.string() + ": cannot create: " + std::strerror(errno);
    }
    if (::fchmod(fd, mode) != 0 || !writeAll(fd, bytes) || ::fsync(fd) != 0 || ::close(fd) != 0) {
        const std::string message = path.string() + ": cannot write: " + std::strerror(errno);
        ::close(fd);
        ::unlink(path.c_str());
        return message;
    }
    return std::nullopt;
}

}  // namespace korvan
