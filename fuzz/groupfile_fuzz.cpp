// The group file reader against arbitrary bytes: it must never fail, and what it reads must
// survive a rewrite in the canonical layout unchanged; a list without its terminator is damaged.
// fuzz-sources: src/store/GroupFile.cpp src/store/FileReplace.cpp src/store/printableText.cpp src/platform/readRegularFile.cpp
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "store/GroupFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const korvan::GroupList list = korvan::parseGroup({reinterpret_cast<const char*>(data), size});
    for (const std::int16_t device : list.devices)
        if (device == -1)
            std::abort();
    // Damaged exactly when the terminator was not reached, or something follows it.
    if (!list.complete && !list.damage)
        std::abort();
    const std::string canonical = korvan::formatGroup(list.devices);
    const korvan::GroupList again = korvan::parseGroup(canonical);
    if (!again.complete || again.damage || again.devices != list.devices ||
        korvan::formatGroup(again.devices) != canonical)
        std::abort();
    return 0;
}
