#include "host/headless/HeadlessHost.h"

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "host/headless/Png.h"
#include "host/headless/ScriptRunner.h"
#include "platform/clock.h"
#include "platform/machine.h"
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
        clock_.setNextAction({});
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
    std::ifstream in(path, std::ios::binary);
    if (!in || std::filesystem::is_directory(path, ec))
        return {{}, "cannot read the script " + path.string()};
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ParsedScript parsed = parseScript(text);
    if (parsed.error)
        return {{}, path.string() + ": " + parsed.error->message()};
    return {std::move(parsed.steps), std::nullopt};
}

int runHeadless(HeadlessRun run, const std::function<int()>& program)
{
    VirtualTime time;
    ScriptRunner runner(std::move(run.script), run.verbose);
    time.clock().setObserver([&runner](std::int64_t nowUs) { runner.advanceTo(nowUs); });
    time.clock().setNextAction([&runner] { return runner.nextActionUs(); });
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
