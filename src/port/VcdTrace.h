// The Value Change Dump trace (--vcd FILE), for GTKWave, PulseView and sigrok-cli:
// timescale 1 us, the 8-bit wire `data` and the single lines `d0`, `d1`, `d2`, after a
// comment that gives the wall clock at time 0. `data` is declared bit by bit, data [7]
// first, as simulators dump a vector they split: GTKWave joins the bits into data[7:0]
// with D0 as bit 0 (declared the other way round it shows data[0:7], and D0 as 0x80), and
// libsigrok 0.5 (PulseView, sigrok-cli on Debian 12), which stops at the first multi-bit
// value of a vector, reads every bit. A time stamp is written when time has moved on;
// every change of the lines follows it, so two writes within one microsecond both appear.
// Writes that repeat the value are no change. The dump ends with a time stamp a while
// after the last change, as viewers show a value only up to the last time stamp.
#pragma once

#include <memory>
#include <variant>

#include "port/TraceFile.h"
#include "port/TraceSink.h"

namespace korvan {

class VcdTrace final : public TraceSink {
public:
    // The trace at path ("-": standard output), refused when that is one of the kept files.
    static std::variant<std::unique_ptr<VcdTrace>, PortError> create(const std::string& path,
                                                                 const std::vector<KeptFile>& kept = {});

    ~VcdTrace() override;

    std::optional<PortError> record(std::int64_t timeUs, std::uint8_t value) override;
    void emergencyZero(std::int64_t timeUs) noexcept override;

private:
    using TraceSink::TraceSink;
    bool writeChange(std::int64_t timeUs, std::uint8_t value) noexcept;
    // The closing time stamp, after the last change; async-signal-safe.
    void writeEnd() noexcept;

    std::atomic<int> last_{-1};         // the value on the lines, -1 before the first write
    std::atomic<std::int64_t> stamp_{-1};  // the last time stamp written
    std::atomic<bool> ended_{true};        // no change since the closing time stamp
};

}  // namespace korvan
