// The settings reader against arbitrary text: it must answer with settings or a message,
// never crash, and name the source in every message.
// fuzz-sources: src/store/Settings.cpp src/store/FileReplace.cpp src/store/editDistance.cpp src/platform/readRegularFile.cpp
// fuzz-libs: -DTOML_HEADER_ONLY=0 -DTOML_SHARED_LIB=1 -ltomlplusplus
// (the TOML parser as the program links it: the shared library)
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "store/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const korvan::SettingsResult result =
        korvan::parseSettings({reinterpret_cast<const char*>(data), size}, "fuzz.toml");
    if (!result && result.error.rfind("fuzz.toml", 0) != 0)
        std::abort();
    if (result && result.settings->scale && (*result.settings->scale < 1 || *result.settings->scale > 16))
        std::abort();
    return 0;
}
