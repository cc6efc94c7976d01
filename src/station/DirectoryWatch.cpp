/*
 * Sleeps in poll() on an eventfd, written by wake(), and an inotify descriptor, then drains both
 * so that the next wait sleeps again.
 */
#include "station/DirectoryWatch.h"

#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace korvan::station {

DirectoryWatch::DirectoryWatch(const std::filesystem::path& dir)
{
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ >= 0 &&
        ::inotify_add_watch(inotify_, dir.c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM |
                                                       IN_DELETE | IN_ATTRIB) < 0) {
        ::close(inotify_);
        inotify_ = -1;
    }
}

DirectoryWatch::~DirectoryWatch()
{
    for (const int fd : {inotify_, wake_})
        if (fd >= 0)
            ::close(fd);
}

void DirectoryWatch::wait(std::chrono::milliseconds most)
{
    pollfd fds[2] = {{wake_, POLLIN, 0}, {inotify_, POLLIN, 0}};
    // The eventfd stands first, so a count of 1 leaves out inotify alone.
    if (::poll(fds, inotify_ >= 0 ? 2 : 1, static_cast<int>(most.count())) <= 0)
        return;
    char events[4096];
    // Non-blocking, so this ends once the queue is empty.
    while (inotify_ >= 0 && ::read(inotify_, events, sizeof events) > 0) {
    }
    // One read resets the counter: several wakes end one wait, and a wake sent before wait() still
    // ends it.
    std::uint64_t woken = 0;
    [[maybe_unused]] const ssize_t n = ::read(wake_, &woken, sizeof woken);
}

void DirectoryWatch::wake()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
}

}  // namespace korvan::station
