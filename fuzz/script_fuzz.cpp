// libFuzzer target for the headless script parser: any bytes must parse to steps or to one
// error naming a line of the input, never crash or read out of bounds. Built by fuzz/build.sh:
//   build/fuzz/script_fuzz -max_total_time=60
// fuzz-sources: src/host/headless/Script.cpp src/platform/secret.cpp
// fuzz-libs: -lsodium
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/headless/Script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const korvan::ParsedScript parsed = korvan::parseScript(text);
    if (parsed.error) {
        if (!parsed.steps.empty() || parsed.error->line < 1 || parsed.error->message().empty())
            std::abort();
    }
    for (const auto& step : parsed.steps) {
        if (const auto* move = std::get_if<korvan::MoveCommand>(&step.command))
            if (move->x < 0 || move->x > 639 || move->y < 0 || move->y > 479)
                std::abort();
        if (const auto* wait = std::get_if<korvan::WaitCommand>(&step.command))
            if (wait->ms < 0)
                std::abort();
    }
    return 0;
}
