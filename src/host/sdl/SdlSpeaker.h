// The PC speaker through SDL audio: a square wave at the frequency the program asks for,
// silence otherwise. The device opens at the first tone (an open device keeps an audio
// thread busy, and most sessions never beep). A machine without a sound device is no error:
// one warning on stderr, and the tone is skipped.
#pragma once

#include <SDL_audio.h>

#include <atomic>
#include <cstdint>
#include <functional>

namespace korvan {

class SdlSpeaker final {
public:
    // Listens to the emulated speaker; `wake` asks the main thread to call openIfWanted.
    explicit SdlSpeaker(std::function<void()> wake);
    ~SdlSpeaker();
    void openIfWanted();  // main thread only
    SdlSpeaker(const SdlSpeaker&) = delete;
    SdlSpeaker& operator=(const SdlSpeaker&) = delete;

private:
    static void fill(void* self, Uint8* stream, int length);

    std::function<void()> wake_;
    std::atomic<bool> wanted_{false};
    bool tried_ = false;
    SDL_AudioDeviceID device_ = 0;
    int sampleRate_ = 0;
    std::atomic<int> hz_{0};
    double phase_ = 0;  // 0 to 1 through one period; only the audio thread touches it
};

}  // namespace korvan
