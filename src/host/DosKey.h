// One key as the program's keyboard buffer receives it: a plain code, or an extended key
// (0 followed by its PC scan code). Both hosts turn their input into these.
#pragma once

#include <cstdint>

#include "platform/keyboard.h"

namespace korvan {

struct DosKey {
    std::uint8_t code = 0;
    bool extended = false;
    bool operator==(const DosKey&) const = default;
};

inline void pressKey(DosKey key)
{
    if (key.extended)
        pushExtendedKey(key.code);
    else
        pushKey(key.code);
}

}  // namespace korvan
