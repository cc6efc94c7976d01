// libFuzzer target for what `korvan decode` does with a file: read it as a text trace or a
// VCD, then run every sample through the receiver model. The input is read twice: in one
// piece, and as a stream handed over one byte at a time (every place a read(2) may cut it);
// both must give the same samples and the same error. fuzz/build.sh builds it; run it as
//   build/fuzz/decode_fuzz -max_total_time=60 fuzz/corpus/decode
// fuzz-sources: src/port/TraceReader.cpp src/port/VcdReader.cpp src/port/Receiver.cpp
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "port/Receiver.h"
#include "port/TraceReader.h"

namespace {

struct Reading {
    std::vector<korvan::TraceSample> samples;
    std::optional<std::string> error;
};

Reading read(std::string_view text, std::size_t step)
{
    Reading reading;
    korvan::TraceReader reader([&reading](const korvan::TraceSample& s) { reading.samples.push_back(s); });
    std::optional<korvan::PortError> error;
    for (std::size_t at = 0; at < text.size() && !error; at += step)
        error = reader.feed(text.substr(at, step));
    if (!error)
        error = reader.finish();
    if (error)
        reading.error = error->message;
    return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace korvan;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Reading whole = read(text, size == 0 ? 1 : size);
    const Reading streamed = read(text, 1);
    if (whole.samples != streamed.samples || whole.error != streamed.error)
        std::abort();

    Receiver receiver({[](const DecodedCommand&) {}, [](const Rejection&) {}, [](PulseKind, std::int64_t) {}});
    for (const TraceSample& s : whole.samples)
        receiver.write(s.timeUs, s.value);
    receiver.finish(whole.samples.empty() ? 0 : whole.samples.back().timeUs);
    return 0;
}
