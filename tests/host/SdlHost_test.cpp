#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <sched.h>
#include <string>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include "host/sdl/SdlHost.h"
#include "host_fixture.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"

namespace korvan {
namespace {

// The window host on SDL's offscreen driver: events are pushed into SDL's queue from the
// program thread, as the window system would deliver them to the main thread.
//
// Under the leak check, the host's own thread runs with the check off: SDL's offscreen
// window keeps memory in the EGL libraries, which SDL unloads before the check could name
// them. The program thread is checked as always.
class SdlHostTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    void TearDown() override
    {
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("SDL_AUDIODRIVER");
        HostTest::TearDown();
    }

    static int run(const std::function<int()>& program)
    {
#ifdef __SANITIZE_ADDRESS__
        __lsan::ScopedDisabler sdlKeepsItsMemory;
#endif
        return runSdl({"korvan test", 1, false}, program);
    }

    static void push(SDL_Event event) { SDL_PushEvent(&event); }

    // Polls like the program's idle loop until `holds` is true (status 0) or time is up (1).
    static int pollUntil(const std::function<bool()>& holds)
    {
        for (int i = 0; i < 2000; ++i) {
            if (holds())
                return 0;
            kbhit();
            delay(1);
        }
        return 1;
    }

    // Polls like the program's idle loop until the key buffer holds `count` codes or time is up.
    static std::string readKeys(std::size_t count)
    {
        std::string codes;
        for (int i = 0; i < 2000 && codes.size() < count; ++i) {
            while (kbhit())
                codes.push_back(static_cast<char>(getch()));
            delay(1);
        }
        return codes;
    }
};

TEST_F(SdlHostTest, TheProgramsEndEndsTheHostWithItsStatus)
{
    EXPECT_EQ(run([] { return 5; }), 5);
    EXPECT_EQ(run([]() -> int { programExit(1); }), 1);
}

TEST_F(SdlHostTest, WithoutADisplayTheProgramIsNotStartedAndNoDisplayReported)
{
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    bool started = false;
    EXPECT_EQ(run([&started]() -> int {
                  started = true;
                  for (;;) {
                      kbhit();
                      delay(1);
                  }
              }),
              kNoDisplayStatus);
    EXPECT_FALSE(started);
}

// The program is kept off the window thread's CPU only until its first screen is shown.
TEST_F(SdlHostTest, AfterTheFirstPictureTheProgramMayRunOnEveryCpuTheProcessMay)
{
    cpu_set_t process;
    ASSERT_EQ(sched_getaffinity(0, sizeof process, &process), 0);
    EXPECT_EQ(run([&process] {
                  return pollUntil([&process] {
                      cpu_set_t own;
                      return sched_getaffinity(0, sizeof own, &own) == 0 && CPU_EQUAL(&own, &process);
                  });
              }),
              0);
}

TEST_F(SdlHostTest, SoonAfterTheFirstPictureTheSystemsPointerIsHidden)
{
    EXPECT_EQ(run([] { return pollUntil([] { return SDL_ShowCursor(SDL_QUERY) == SDL_DISABLE; }); }), 0);
}

TEST_F(SdlHostTest, ClosingTheWindowEndsTheProgramAtItsNextPollWithStatus0)
{
    EXPECT_EQ(run([] {
                  SDL_Event quit{};
                  quit.type = SDL_QUIT;
                  push(quit);
                  for (;;) {
                      kbhit();
                      delay(1);
                  }
                  return 9;
              }),
              0);
}

TEST_F(SdlHostTest, KeysAndTextArriveAsDosCodes)
{
    std::string codes;
    run([&codes] {
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.keysym.sym = SDLK_RETURN;
        push(key);
        key.key.keysym.sym = SDLK_LEFT;
        push(key);
        key.key.keysym.sym = SDLK_a;  // its character comes as text
        push(key);
        SDL_Event text{};
        text.type = SDL_TEXTINPUT;
        SDL_strlcpy(text.text.text, "a\xC3\xA9", sizeof text.text.text);
        push(text);
        codes = readKeys(5);
        return 0;
    });
    EXPECT_EQ(codes, std::string("\r\0\x4B" "a\x82", 5));
}

TEST_F(SdlHostTest, PointerFollowsTheMouseAndAQuickClickIsSeen)
{
    bool sawDown = false;
    PointerState last;
    run([&] {
        SDL_Event button{};
        button.type = SDL_MOUSEBUTTONDOWN;
        button.button.button = SDL_BUTTON_LEFT;
        button.button.x = 123;
        button.button.y = 45;
        push(button);
        button.type = SDL_MOUSEBUTTONUP;
        push(button);
        for (int i = 0; i < 2000 && !(sawDown && pointerState().buttons == 0); ++i) {
            sawDown = sawDown || (pointerState().buttons & 1);
            delay(1);
        }
        last = pointerState();
        return 0;
    });
    EXPECT_TRUE(sawDown);
    EXPECT_EQ(last.buttons, 0);
    EXPECT_EQ(last.x, 123);
    EXPECT_EQ(last.y, 45);
}

}  // namespace
}  // namespace korvan
