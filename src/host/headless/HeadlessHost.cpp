#include "host/headless/HeadlessHost.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "host/headless/Png.h"
#include "host/headless/ScriptRunner.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/secret.h"
#include "platform/speaker.h"

namespace korvan {

namespace {

constexpr int kPictureFailedStatus = 2;

// Installs the virtual clock for one run and puts the previous clock back afterwards.
class VirtualTime {
public:
    VirtualTime() : previous_(&korvan::clock()) { setClock(&clock_); }
    ~VirtualTime()
    {
        clock_.setObserver({});
        setClock(previous_);
    }
    VirtualTime(const VirtualTime&) = delete;
    VirtualTime& operator=(const VirtualTime&) = delete;

    VirtualClock& clock() { return clock_; }

private:
    Clock* previous_;
    VirtualClock clock_;
};

}  // namespace

LoadedScript loadScript(const std::filesystem::path& path)
{
    std::error_code ec;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || std::filesystem::is_directory(path, ec)) {
        if (fd >= 0)
            ::close(fd);
        return {{}, "cannot read the script " + path.string()};
    }
    // The script may type a password: its text goes into storage that is wiped when freed.
    std::basic_string<char, std::char_traits<char>, WipingAllocator<char>> text;
    constexpr std::size_t kChunk = 64 * 1024;
    for (;;) {
        const std::size_t used = text.size();
        text.resize(used + kChunk);
        const ssize_t n = ::read(fd, text.data() + used, kChunk);
        text.resize(used + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return {{}, "cannot read the script " + path.string() + ": " + std::strerror(errno)};
        }
        if (n == 0)
            break;
    }
    ::close(fd);
    ParsedScript parsed = parseScript(std::string_view(text.data(), text.size()));
    wipeStackBelow();  // what parsing left on the stack
    if (parsed.error)
        return {{}, path.string() + ": " + parsed.error->message()};
    return {std::move(parsed.steps), std::nullopt};
}

int runHeadless(HeadlessRun run, const std::function<int()>& program)
{
    VirtualTime time;
    ScriptRunner runner(std::move(run.script), run.verbose);
    time.clock().setObserver([&runner](std::int64_t nowUs) { runner.advanceTo(nowUs); });
    if (run.verbose)
        setSpeakerObserver([](std::int64_t timeUs, int hz) {
            std::fprintf(stderr, "[%" PRId64 ".%03" PRId64 " s] tone %d Hz\n", timeUs / 1'000'000,
                         timeUs / 1000 % 1000, hz);
        });
    runner.advanceTo(0);

    int status = 0;
    try {
        status = program();
    } catch (const ProgramEnd& end) {
        status = end.status;
    }
    setSpeakerObserver({});

    bool pictureFailed = runner.snapFailed();
    if (run.finalSnap) {
        if (auto error = writeScreenPng(*run.finalSnap)) {
            std::fprintf(stderr, "korvan: final snap: %s\n", error->c_str());
            pictureFailed = true;
        }
    }
    return pictureFailed ? kPictureFailedStatus : status;
}

}  // namespace korvan
