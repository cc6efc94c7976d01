// libFuzzer target for what `korvan decode` does with a file: read it as a text trace or a
// VCD, then run every sample through the receiver model. fuzz/build.sh builds it; run it as
//   build/fuzz/decode_fuzz -max_total_time=60 fuzz/corpus/decode
// fuzz-sources: src/port/TraceReader.cpp src/port/Receiver.cpp
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "port/Receiver.h"
#include "port/TraceReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace korvan;
    auto read = readTrace(std::string_view(reinterpret_cast<const char*>(data), size));
    const auto* samples = std::get_if<std::vector<TraceSample>>(&read);
    if (!samples)
        return 0;
    Receiver receiver({[](const DecodedCommand&) {}, [](const Rejection&) {}, [](PulseKind, std::int64_t) {}});
    for (const TraceSample& s : *samples)
        receiver.write(s.timeUs, s.value);
    receiver.finish(samples->empty() ? 0 : samples->back().timeUs);
    return 0;
}
