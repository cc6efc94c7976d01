// The PC speaker through SDL audio: a square wave at the frequency the program asks for,
// silence otherwise. A machine without a sound device is no error: one warning on stderr,
// and the tone is skipped.
#pragma once

#include <SDL_audio.h>

#include <atomic>
#include <cstdint>

namespace korvan {

class SdlSpeaker final {
public:
    SdlSpeaker();  // opens the device and listens to the emulated speaker
    ~SdlSpeaker();
    SdlSpeaker(const SdlSpeaker&) = delete;
    SdlSpeaker& operator=(const SdlSpeaker&) = delete;

private:
    static void fill(void* self, Uint8* stream, int length);

    SDL_AudioDeviceID device_ = 0;
    int sampleRate_ = 0;
    std::atomic<int> hz_{0};
    double phase_ = 0;  // 0 to 1 through one period; only the audio thread touches it
};

}  // namespace korvan
