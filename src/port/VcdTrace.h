// The Value Change Dump trace (--vcd FILE), for GTKWave, PulseView and sigrok-cli:
// timescale 1 us, the 8-bit wire `data` and the single lines `d0`, `d1`, `d2`. `data` is
// declared bit by bit (data [0] .. data [7]), as simulators dump a vector they split:
// GTKWave joins the bits into data[7:0], and libsigrok 0.5 (PulseView, sigrok-cli on
// Debian 12), which stops at the first multi-bit value of a vector, reads every bit. A
// time stamp is written when time has moved on; every change of the lines follows it, so
// two writes within one microsecond both appear. Writes that repeat the value are no change.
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

    std::optional<PortError> record(std::int64_t timeUs, std::uint8_t value) override;
    void emergencyZero(std::int64_t timeUs) noexcept override;

private:
    using TraceSink::TraceSink;
    bool writeChange(std::int64_t timeUs, std::uint8_t value) noexcept;

    std::atomic<int> last_{-1};         // the value on the lines, -1 before the first write
    std::atomic<std::int64_t> stamp_{-1};  // the last time stamp written
};

}  // namespace korvan
