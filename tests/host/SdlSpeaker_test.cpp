#include <algorithm>
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "host/sdl/SdlSpeaker.h"
#include "host_fixture.h"
#include "platform/speaker.h"

namespace korvan {
namespace {

using SdlSpeakerTest = HostTest;

// The device opens at the first tone. SDL's disk audio driver writes what it plays to a file: signed 16-bit samples, one channel.
TEST_F(SdlSpeakerTest, PlaysTheToneAsASquareWaveAndSilenceWithout)
{
    const auto out = file("speaker.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    int rate = 0;
    {
        bool woken = false;
        SdlSpeaker speaker([&woken] { woken = true; });
        speaker.openIfWanted();
        EXPECT_FALSE(woken) << "no device is opened while nothing sounds";
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
        sound(1000);
        ASSERT_TRUE(woken) << "the first tone asks for the device";
        speaker.openIfWanted();
        SDL_AudioSpec spec{};
        ASSERT_EQ(SDL_GetAudioDeviceSpec(0, 0, &spec), 0) << SDL_GetError();
        rate = spec.freq > 0 ? spec.freq : 48000;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        nosound();
        // The disk driver writes in real time: on a busy machine it falls behind, so the
        // silence gets time enough to reach the file.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
    }
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");

    std::ifstream in(out, std::ios::binary);
    std::vector<Sint16> samples;
    for (Sint16 s; in.read(reinterpret_cast<char*>(&s), sizeof s);)
        samples.push_back(s);
    ASSERT_GT(samples.size(), static_cast<std::size_t>(rate / 2));

    // Where the tone sounds, its sign changes twice a period; after it, all is 0.
    std::size_t first = samples.size(), last = 0;
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (samples[i] != 0) {
            first = std::min(first, i);
            last = i;
        }
    ASSERT_LT(first, samples.size());
    ASSERT_LT(last + 1, samples.size());
    int changes = 0;
    for (std::size_t i = first + 1; i <= last; ++i)
        changes += (samples[i] > 0) != (samples[i - 1] > 0);
    const double seconds = static_cast<double>(last - first + 1) / rate;
    EXPECT_NEAR(changes / 2.0 / seconds, 1000.0, 10.0);
    EXPECT_GT(seconds, 0.2);
}

}  // namespace
}  // namespace korvan
