// Waits for a change in one directory: a file in it made, written, renamed or removed
// (inotify). wait() returns at such a change, after at most the given time, or when wake()
// is called from another thread. Without inotify (or without the directory) it waits the
// given time, so that what follows it still looks that often.
#pragma once

#include <chrono>
#include <filesystem>

namespace korvan::station {

class DirectoryWatch {
public:
    explicit DirectoryWatch(const std::filesystem::path& dir);
    ~DirectoryWatch();
    DirectoryWatch(const DirectoryWatch&) = delete;
    DirectoryWatch& operator=(const DirectoryWatch&) = delete;

    bool watching() const { return inotify_ >= 0; }
    void wait(std::chrono::milliseconds most);
    void wake();

private:
    int inotify_ = -1;
    int wake_ = -1;
};

}  // namespace korvan::station
