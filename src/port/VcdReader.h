// The Value Change Dump side of the trace reader, fed one line at a time. It takes the
// value of an 8-bit `data` vector at every change; without one, the value made of the
// bits data[0]..data[7] (in any order of declaration), or else of the single lines d0..d7,
// at every time stamp. Times come out in microseconds whatever the timescale. Scopes are
// not told apart, and words other writers put before the first section (sigrok's
// "META samplerate: ...") are passed over.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "port/TraceReader.h"

namespace korvan {

class VcdReader {
public:
    static constexpr std::size_t kMaxPortVariables = 1024;

    explicit VcdReader(TraceReader::SampleSink sink);

    // One line, without its line end; on error, what is wrong.
    std::optional<std::string> line(std::string_view text);
    // The samples still held back (the bits changed since the last time stamp).
    void flush();
    // The end of the dump: flushes, and says what was left unfinished, if anything.
    std::optional<std::string> end();

private:
    // What a variable carries: the whole byte, one bit of `data`, or one line dN.
    enum class Role { byte, dataBit, lineBit };
    struct Variable {
        Role role;
        int bit;
    };
    // Microseconds per tick as a fraction.
    struct Scale {
        std::int64_t num = 1;
        std::int64_t den = 1;
    };

    std::optional<std::string> word(std::string_view w);
    std::optional<std::string> headerWord(std::string_view w);
    std::optional<std::string> endOfSection();
    std::optional<std::string> bodyWord(std::string_view w);
    std::optional<std::string> timeStamp(std::string_view w);
    void change(std::string_view id, int value);

    TraceReader::SampleSink sink_;

    // Declarations.
    bool inBody_ = false;
    std::string section_;              // the open section's keyword, empty between sections
    std::vector<std::string> words_;   // its words, for $timescale and $var
    Scale scale_;
    std::map<std::string, std::vector<Variable>, std::less<>> variables_;
    std::size_t portVariables_ = 0;
    bool roles_[3] = {false, false, false};
    Role use_ = Role::byte;

    // Value changes.
    bool inComment_ = false;
    bool awaitingId_ = false;     // a vector or real value came; its identifier follows
    std::optional<int> vector_;   // the vector's value (none for a real)
    std::int64_t time_ = 0;
    int byte_ = -1;               // the last value of the `data` vector
    std::array<int, 8> bits_{};
    std::optional<int> lastFromBits_;
    bool bitsChanged_ = false;
};

}  // namespace korvan
