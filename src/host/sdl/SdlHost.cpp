#include "host/sdl/SdlHost.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <pthread.h>
#include <sched.h>
#include <string_view>
#include <thread>

#include "host/sdl/ButtonEvents.h"
#include "host/sdl/KeyMap.h"
#include "host/sdl/PresentPacing.h"
#include "host/sdl/SdlLibrary.h"
#include "host/sdl/SdlSpeaker.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/pointer.h"
#include "platform/secret.h"

namespace korvan {

namespace {

int buttonBit(Uint8 sdlButton)
{
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
    }
}

// Events in; a window event has the whole window drawn again. True for input: a key, a
// button, the pointer moved.
bool handle(const SDL_Event& event, SdlWindow& window, ButtonEvents& buttons)
{
    switch (event.type) {
    case SDL_QUIT:
        requestEnd(0);
        break;
    case SDL_WINDOWEVENT:
        window.redrawAll();
        markFrameChanged();
        break;
    case SDL_MOUSEMOTION: {
        const SDL_Point at = window.toScreen(event.motion.x, event.motion.y);
        pointerMoveTo(at.x, at.y);
        return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const SDL_Point at = window.toScreen(event.button.x, event.button.y);
        pointerMoveTo(at.x, at.y);
        buttons.add(buttonBit(event.button.button), event.type == SDL_MOUSEBUTTONDOWN, sdl().SDL_GetTicks64());
        return true;
    }
    case SDL_KEYDOWN:
        if (auto key = dosKeyFor(event.key.keysym.sym)) {
            pressKey(*key);
            return true;
        }
        break;
    case SDL_TEXTINPUT: {
        // The text may be part of a password: this host's copy of it is wiped.
        std::string chars = dosCharsFor(event.text.text);
        for (char code : chars)
            pushKey(static_cast<std::uint8_t>(code));
        wipe(chars.data(), chars.size());
        return !chars.empty();
    }
    default:
        break;
    }
    return false;
}

// SDL for the length of one run. Without a display SDL falls back to its offscreen driver,
// which shows nobody anything: that counts as no display unless SDL_VIDEODRIVER asked for it.
class SdlVideo {
public:
    SdlVideo()
    {
        sdl().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // The window surface as the window system's own image (a shared-memory X image), not
        // a texture of a renderer that SDL would make for it: where the GL is itself emulated
        // (Xvfb, llvmpipe) that costs many times the CPU. SDL_FRAMEBUFFER_ACCELERATION overrides.
        sdl().SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
        ok_ = sdl().SDL_Init(SDL_INIT_VIDEO) == 0;
        if (ok_ && !sdl().SDL_getenv("SDL_VIDEODRIVER")) {
            const std::string_view driver = sdl().SDL_GetCurrentVideoDriver();
            if (driver == "offscreen" || driver == "dummy") {
                sdl().SDL_SetError("no X11 or Wayland display");
                ok_ = false;
            }
        }
    }
    ~SdlVideo() { sdl().SDL_Quit(); }
    SdlVideo(const SdlVideo&) = delete;
    SdlVideo& operator=(const SdlVideo&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

// The program's thread, from its start to the first picture, on any CPU but the one this
// thread runs on. Left to itself the scheduler starts a new thread on its creator's CPU,
// where the program's first screen and the making of the window take turns (the window then
// comes up as much later as the program drew). After the first picture both may run
// anywhere again (end(), which must come before the thread is joined). Where the process
// may use only one CPU, nothing changes.
class KeptApart {
public:
    explicit KeptApart(std::thread& thread) : thread_(thread)
    {
        const int here = sched_getcpu();
        if (here < 0 || sched_getaffinity(0, sizeof allowed_, &allowed_) != 0 || !CPU_ISSET(here, &allowed_) ||
            CPU_COUNT(&allowed_) < 2)
            return;
        cpu_set_t others = allowed_;
        CPU_CLR(here, &others);
        apart_ = pthread_setaffinity_np(thread_.native_handle(), sizeof others, &others) == 0;
    }
    KeptApart(const KeptApart&) = delete;
    KeptApart& operator=(const KeptApart&) = delete;

    void end()
    {
        if (apart_)
            pthread_setaffinity_np(thread_.native_handle(), sizeof allowed_, &allowed_);
        apart_ = false;
    }

private:
    std::thread& thread_;
    cpu_set_t allowed_{};
    bool apart_ = false;
};

}  // namespace

int runSdl(const WindowOptions& options, const std::function<int()>& program)
{
    if (const auto* error = std::get_if<std::string>(&loadSdl())) {
        std::fprintf(stderr, "korvan: %s; use --headless --script FILE to run without a window\n", error->c_str());
        return kNoDisplayStatus;
    }
    // SDL starts while this is the process's only thread: from the second thread on, every
    // character the X libraries read from the locale's files (the input method's compose
    // table) takes a lock, which makes SDL_Init milliseconds slower. The program, which
    // needs nothing of SDL, starts right after and draws its first screen while the window
    // comes up, on another CPU (KeptApart). Until the host's own events are registered,
    // nothing is posted: the loop below looks at the frame and the program's end before it
    // first waits.
    std::optional<SdlVideo> video;  // the last to go: SDL outlives everything that uses it
    std::atomic<bool> sdlUp{false};
    Uint32 programEnded = 0;
    const auto post = [&sdlUp, &programEnded](Uint32 offset) {
        if (!sdlUp.load(std::memory_order_acquire)) return false;
        SDL_Event wake{};
        wake.type = programEnded + offset;
        return sdl().SDL_PushEvent(&wake) == 1;
    };
    constexpr Uint32 kFrameChanged = 1;
    constexpr Uint32 kToneWanted = 2;
    constexpr Uint32 kProgramRested = 3;
    SdlSpeaker speaker([&post] { post(kToneWanted); });
    // The program's drawing wakes this thread, once until the next presentation, so nothing
    // polls while the screen stands still. Its first screen is shown whole: what it draws
    // before its first input poll wakes nobody, the poll itself does.
    std::atomic<bool> wakePosted{false};
    setFrameObserver([&wakePosted, &post] {
        if (!programHasPolled() || wakePosted.exchange(true)) return;
        if (!post(kFrameChanged))
            wakePosted = false;
    });
    // While this thread holds back an answer to input until it is drawn whole, the program's
    // coming to rest wakes it.
    std::atomic<bool> restWanted{false};
    setRestObserver([&restWanted, &post] {
        if (restWanted.exchange(false))
            post(kProgramRested);
    });
    const auto clearObservers = [] {
        setFrameObserver({});
        setRestObserver({});
    };
    if (!video.emplace().ok()) {
        std::fprintf(stderr, "korvan: no display to open a window on (%s); use --headless --script FILE to run without one\n",
                     sdl().SDL_GetError());
        clearObservers();
        return kNoDisplayStatus;
    }
    std::atomic<bool> ended{false};
    int status = 0;
    std::thread worker([&] {
        try {
            status = program();
        } catch (const ProgramEnd& end) {
            status = end.status;
        }
        ended = true;
        post(0);
    });
    KeptApart apart(worker);
    const auto abandon = [&worker, &apart, &clearObservers] {
        apart.end();
        requestEnd(kNoDisplayStatus);
        worker.join();
        clearObservers();
        return kNoDisplayStatus;
    };
    auto opened = SdlWindow::open(options);
    if (auto* error = std::get_if<std::string>(&opened)) {
        std::fprintf(stderr, "korvan: %s; use --headless --script FILE to run without a display\n", error->c_str());
        return abandon();
    }
    SdlWindow& window = *std::get<std::unique_ptr<SdlWindow>>(opened);
    programEnded = sdl().SDL_RegisterEvents(4);
    sdlUp.store(true, std::memory_order_release);

    PresentPacing pacing(static_cast<Uint64>(window.frameIntervalMs()), sdl().SDL_GetTicks64(), frameGeneration() - 1);
    // The rest asked of the window system (the system's pointer hidden, text input started,
    // which on a desktop SDL has started already) comes a frame after the first picture:
    // asked right after it, it kept the X server busy while other clients (a compositor)
    // would be taking the picture to the screen.
    std::optional<Uint64> settleDue;
    const auto settleIfDue = [&settleDue] {
        if (!settleDue || sdl().SDL_GetTicks64() < *settleDue)
            return;
        sdl().SDL_ShowCursor(SDL_DISABLE);
        sdl().SDL_StartTextInput();
        settleDue.reset();
    };
    const auto programFrame = [] { return ProgramFrame{frameGeneration(), restingGeneration(), programHasPolled()}; };
    const auto presentIfDue = [&] {
        const Uint64 now = sdl().SDL_GetTicks64();
        auto verdict = pacing.decide(now, programFrame());
        if (verdict == PresentPacing::Verdict::awaitRest) {
            restWanted = true;
            verdict = pacing.decide(now, programFrame());  // it may have come to rest meanwhile
        }
        if (verdict != PresentPacing::Verdict::present)
            return;
        wakePosted = false;  // what is drawn from here on wakes this thread again
        const bool first = !pacing.presentedOnce();
        const std::uint64_t generation = frameGeneration();
        window.present();
        const Uint64 after = sdl().SDL_GetTicks64();
        pacing.presented(after, generation);
        if (first) {
            settleDue = after + static_cast<Uint64>(window.frameIntervalMs());
            apart.end();
        }
    };
    // The login dialog is usually drawn by now, so it appears as soon as the window does.
    presentIfDue();
    ButtonEvents buttons;
    while (!ended) {
        // Sleep until the next frame may be shown, a held-back release or the settling after the
        // first picture is due, or an event comes.
        const Uint64 now = sdl().SDL_GetTicks64();
        constexpr Uint64 kForever = ~Uint64{0};
        Uint64 timeout = pacing.timeoutMs(now, programFrame()).value_or(kForever);
        for (const auto due : {buttons.nextDueMs(), settleDue})
            if (due)
                timeout = std::min(timeout, *due > now ? *due - now : 0);
        SDL_Event event;
        bool input = false;
        if (sdl().SDL_WaitEventTimeout(&event, timeout == kForever ? -1 : static_cast<int>(timeout))) {
            input = handle(event, window, buttons);
            while (sdl().SDL_PollEvent(&event))
                input = handle(event, window, buttons) || input;
        }
        speaker.openIfWanted();
        input = buttons.applyDue(sdl().SDL_GetTicks64()) || input;
        if (input)
            pacing.inputArrived(sdl().SDL_GetTicks64());
        presentIfDue();
        settleIfDue();
    }
    apart.end();
    worker.join();
    clearObservers();
    return status;
}

}  // namespace korvan
