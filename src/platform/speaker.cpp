#include "platform/speaker.h"

#include <mutex>

#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/machine_parts.h"

namespace korvan {

namespace {

int tone = 0;
std::function<void(std::int64_t, int)> observer;

// The observer is called without the machine lock, so it may use the platform itself.
void setTone(int hz) {
    std::function<void(std::int64_t, int)> notify;
    {
        std::lock_guard guard(machineLock());
        if (tone == hz) return;
        tone = hz;
        notify = observer;
    }
    if (notify) notify(nowUs(), hz);
}

}  // namespace

void sound(int hz) { setTone(hz > 0 ? hz : 0); }
void nosound() { setTone(0); }

int speakerTone() {
    std::lock_guard guard(machineLock());
    return tone;
}

void setSpeakerObserver(std::function<void(std::int64_t timeUs, int hz)> o) {
    std::lock_guard guard(machineLock());
    observer = std::move(o);
}

void resetSpeaker() { nosound(); }

}  // namespace korvan
