#include "cli/no_password.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>
#include <unistd.h>

#include "host/sdl/SdlHost.h"
#include "host/sdl/SdlNotice.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"

namespace korvan::cli {

namespace {

namespace fs = std::filesystem;

// Single quotes around a word the shell would otherwise split or expand.
std::string shellWord(const std::string& word)
{
    const bool plain = !word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                               "0123456789/._+-:@%=,") == std::string::npos;
    if (plain)
        return word;
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The first korvan the PATH finds, as the shell would.
std::optional<fs::path> korvanOnPath()
{
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "";
    while (!dirs.empty()) {
        const std::size_t colon = dirs.find(':');
        const std::string dir(dirs.substr(0, colon));
        dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
        const fs::path candidate = fs::path(dir.empty() ? "." : dir) / "korvan";
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

std::string korvanCommand()
{
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return "korvan";
    const auto found = korvanOnPath();
    if (found && fs::equivalent(*found, self, error))
        return "korvan";
    return shellWord(self.string());
}

// The notice in a window of the console's own, for a window system that cannot show its
// message box (an X server without the core fonts the box is drawn in, a Wayland desktop
// without zenity): white text on blue in the built-in font, long lines broken to fit, until
// a key or the window's close button.
void showInOwnWindow(const std::vector<std::string>& lines)
{
    constexpr int kBlue = 1;
    constexpr int kYellow = 14;
    constexpr int kWhite = 15;
    constexpr int kMargin = 24;
    constexpr int kLineHeight = 16;
    runSdl({"korvan", 0, false}, [&lines] {
        initgraph(VGA, VGAHI, "");
        setfillstyle(SOLID_FILL, kBlue);
        bar(0, 0, getmaxx(), getmaxy());
        settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
        const std::size_t columns = static_cast<std::size_t>((getmaxx() + 1 - 2 * kMargin) / textwidth("M"));
        int y = kMargin;
        for (const std::string& line : lines) {
            for (std::size_t at = 0; at == 0 || at < line.size(); at += columns, y += kLineHeight) {
                setcolor(kWhite);
                outtextxy(kMargin, y, line.substr(at, columns).c_str());
            }
        }
        setcolor(kYellow);
        outtextxy(kMargin, y + kLineHeight, "Press any key to close this window.");
        getch();
        closegraph();
        return 0;
    });
}

}  // namespace

std::string passwdCommand(const std::string& configOption)
{
    std::string command = korvanCommand() + " passwd";
    if (!configOption.empty()) {
        std::error_code error;
        const fs::path absolute = fs::absolute(configOption, error);
        command += " --config " + shellWord(error ? configOption : absolute.lexically_normal().string());
    }
    return command;
}

int refuseWithoutPassword(const std::string& configOption, Host host)
{
    const std::string command = passwdCommand(configOption);
    std::fprintf(stderr, "korvan: no login password is set.\nSet one with `%s`, then start the console again.\n",
                 command.c_str());
    if (host == Host::Window && !::isatty(STDERR_FILENO) &&
        !showSdlNotice("korvan", "No login password is set.\n\nSet one in a terminal with\n\n    " + command +
                                     "\n\nthen start korvan again."))
        showInOwnWindow({"No login password is set.", "", "Set one in a terminal with", "", "    " + command, "",
                         "then start korvan again."});
    return 2;
}

}  // namespace korvan::cli
