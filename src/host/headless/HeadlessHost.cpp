#include "host/headless/HeadlessHost.h"

#include <cinttypes>
#include <cstdio>

#include "host/headless/Png.h"
#include "host/headless/ScriptRunner.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/readRegularFile.h"
#include "platform/secret.h"
#include "platform/speaker.h"

namespace korvan {

namespace {

constexpr int kPictureFailedStatus = 2;
// A day of scripted work is a few MB; beyond this it is not a script.
constexpr std::size_t kLargestScript = 16 * kMiB;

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
    FileRead read = readRegularFile(path, kLargestScript);
    if (!read.bytes)
        return {{}, "cannot read the script " + read.error};
    ParsedScript parsed = parseScript(*read.bytes);
    // The script may type a password: its text, and what parsing left on the stack, go.
    wipe(read.bytes->data(), read.bytes->size());
    wipeStackBelow();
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
