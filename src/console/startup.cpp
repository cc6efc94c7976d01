/*
 * Drives the program as a loop in which each screen returns the next one to enter, beginning with
 * start-up and login. The loop has no exit of its own: it ends when a ProgramEnd is thrown, whose
 * status becomes runProgram's result. The screens reach the configuration through one shared
 * pointer, valid only while runProgram is running.
 */
#include "console/startup.h"

#include <cassert>
#include <cstdio>

#include "console/Screen.h"
#include "sending/protocol.h"
#include "mouse.h"
#include "platform/graphics.h"
#include "platform/machine.h"

namespace korvan {

namespace {

// Points at the caller's object, not a copy, so that object must outlive runProgram.
const ProgramConfig* running = nullptr;

// Graphics, mouse, the data lines to 0, the login; run again on every sign-out.
Screen startUp()
{
    initgraph(VGA, VGAHI, "");
    initmouse();
    if (auto failure = resetPort()) {
        closegraph();
        // A wait for a busy port given up because the program is ending ends as asked.
        if (const std::optional<int> ending = endRequested())
            programExit(*ending);
        std::fprintf(stderr, "korvan: the port's data lines cannot be set to 0: %s\n",
                     failure->message.c_str());
        programExit(3);
    }
    // The result needs no check: password returns only after a match, and its other ways out end
    // the program.
    password(running->passwordHash);
    hidemouse();
    return Screen::Main;
}

Screen enter(Screen next)
{
    switch (next) {
    case Screen::Startup: return startUp();
    case Screen::Main: return screen();
    case Screen::Control: return control();
    case Screen::Group: return group();
    }
    return Screen::Startup;
}

}  // namespace

void exitPath()
{
    closegraph();
    programExit(0);
}

const ProgramConfig& runningConfig()
{
    assert(running != nullptr);
    return *running;
}

int runProgram(const ProgramConfig& config)
{
    if (config.passwordHash.empty()) {
        std::fprintf(stderr,
                     "korvan: no login password is set.\n"
                     "Set one with `korvan passwd` (or `korvan passwd --config FILE` for the "
                     "settings file in use), then start the console again.\n");
        return 2;
    }
    running = &config;
    try {
        // One screen's function has returned, and its local widgets are gone, before the next is
        // entered, so moving between screens never deepens the stack.
        for (Screen next = Screen::Startup;;) next = enter(next);
    } catch (const ProgramEnd& end) {
        running = nullptr;
        return end.status;
    }
}

}  // namespace korvan
