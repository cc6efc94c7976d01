/*
 * Plays the emulated speaker's tone as a square wave on an SDL audio device. The speaker observer
 * stores each frequency in hz_, and the first audible one sets wanted_ and calls wake_.
 * openIfWanted() then opens the device, whose callback fill() reads hz_ once per buffer.
 */
#include "host/sdl/SdlSpeaker.h"

#include <cstdio>

#include "host/sdl/SdlLibrary.h"
#include "platform/speaker.h"

namespace korvan {

namespace {

constexpr Sint16 kAmplitude = 6000;

}  // namespace

SdlSpeaker::SdlSpeaker(std::function<void()> wake) : wake_(std::move(wake))
{
    hz_ = speakerTone();
    setSpeakerObserver([this](std::int64_t, int hz) {
        hz_ = hz;
        if (hz > 0 && !wanted_.exchange(true)) wake_();
    });
    if (hz_ > 0 && !wanted_.exchange(true)) wake_();
}

void SdlSpeaker::openIfWanted()
{
    if (!wanted_ || tried_)
        return;
    // Set before the attempt, so a failure warns once and is not retried.
    tried_ = true;
    if (sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "korvan: no sound device (%s); the speaker stays silent\n", sdl().SDL_GetError());
        return;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = 48000;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = 512;
    wanted.callback = &SdlSpeaker::fill;
    wanted.userdata = this;
    SDL_AudioSpec got{};
    device_ = sdl().SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) {
        std::fprintf(stderr, "korvan: no sound device (%s); the speaker stays silent\n", sdl().SDL_GetError());
        sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    // SDL may grant a rate other than 48000; fill() needs the real one for the right pitch.
    sampleRate_ = got.freq;
    sdl().SDL_PauseAudioDevice(device_, 0);
}

SdlSpeaker::~SdlSpeaker()
{
    // The observer captures this, so it is removed before the object goes.
    setSpeakerObserver({});
    if (device_ == 0)
        return;
    sdl().SDL_CloseAudioDevice(device_);
    sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlSpeaker::fill(void* self, Uint8* stream, int length)
{
    auto& speaker = *static_cast<SdlSpeaker*>(self);
    auto* samples = reinterpret_cast<Sint16*>(stream);
    const int count = length / static_cast<int>(sizeof(Sint16));
    const int hz = speaker.hz_.load(std::memory_order_relaxed);
    // The part of a period one sample covers: 1000 Hz at 48000 gives 1/48, so a period takes 48
    // samples.
    const double step = static_cast<double>(hz) / speaker.sampleRate_;
    for (int i = 0; i < count; ++i) {
        if (hz <= 0) {
            samples[i] = 0;
            continue;
        }
        samples[i] = speaker.phase_ < 0.5 ? kAmplitude : static_cast<Sint16>(-kAmplitude);
        speaker.phase_ += step;
        if (speaker.phase_ >= 1)
            speaker.phase_ -= 1;
    }
}

}  // namespace korvan
