// The PC speaker: a tone on or off. The host plays it (SDL audio) or records it (headless).
#pragma once

#include <cstdint>
#include <functional>

namespace korvan {

void sound(int hz);
void nosound();
int speakerTone();  // the frequency sounding now, 0 for silence

// Host side: told of every change, with the time on the clock in use.
void setSpeakerObserver(std::function<void(std::int64_t timeUs, int hz)> observer);

}  // namespace korvan
