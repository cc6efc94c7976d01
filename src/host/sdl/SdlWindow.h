// The window the emulated screen is shown in: 640 x 480 scaled by a whole number, or
// fullscreen on the desktop with black bars, the aspect kept either way. SDL maps pointer
// positions back to the 640 x 480 screen (logical size with integer scaling).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace korvan {

struct WindowOptions {
    std::string title;
    int scale = 0;  // 0: the largest that fits the display, at least 1
    bool fullscreen = false;
};

class SdlWindow final {
public:
    // SDL's video must be initialised. On failure says why.
    static std::variant<std::unique_ptr<SdlWindow>, std::string> open(const WindowOptions& options);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // Shows the screen as it is now, pointer included: upload, then show.
    void present();
    // The picture into the window's texture.
    void upload();
    // The display's frame time in whole milliseconds, rounded up.
    int frameIntervalMs() const;

private:
    SdlWindow() = default;

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::vector<std::uint8_t> rgb_;
};

}  // namespace korvan
