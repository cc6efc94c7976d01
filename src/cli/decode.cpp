// korvan decode FILE|- [--stats]: reads a text trace or a VCD back through the receiver model
// and prints every command it decodes and every pulse it rejects, with its time. With
// --stats it also measures each kind of pulse against its nominal width. The trace is read
// as a stream (a file of any size, or standard input), so it can follow a running sender
// through a pipe, and whatever comes before damage in the trace is still decoded.
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>
#include <vector>

#include "cli/commands.h"
#include "port/Receiver.h"
#include "port/TraceReader.h"

namespace korvan::cli {
namespace {

constexpr int kMalformedStatus = 1;
constexpr int kUnreadableStatus = 2;

struct DecodeArguments {
    std::string file;
    bool stats = false;
};

std::string seconds(std::int64_t us)
{
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(us / 1000000),
                  static_cast<long long>(us % 1000000));
    return text;
}

// How many pulses had each width error. Only accepted pulses are measured, so the errors
// lie within the acceptance windows and the table stays small however long the trace.
using ErrorCounts = std::map<std::int64_t, std::uint64_t>;

// The error at rank (1-based) in the sorted errors.
std::int64_t atRank(const ErrorCounts& counts, std::uint64_t rank)
{
    std::uint64_t seen = 0;
    for (const auto& [error, count] : counts) {
        seen += count;
        if (seen >= rank)
            return error;
    }
    return counts.rbegin()->first;
}

// Errors against the nominal width: min, median, p99 (nearest rank), max.
void printStats(const char* name, std::int64_t nominal, const ErrorCounts& counts)
{
    std::uint64_t n = 0;
    for (const auto& entry : counts)
        n += entry.second;
    if (n == 0) {
        std::printf("%-14s %7d %8lld %8s %8s %8s %8s\n", name, 0, static_cast<long long>(nominal), "-", "-", "-", "-");
        return;
    }
    std::printf("%-14s %7llu %8lld %+8lld %+8lld %+8lld %+8lld\n", name, static_cast<unsigned long long>(n),
                static_cast<long long>(nominal), static_cast<long long>(counts.begin()->first),
                static_cast<long long>(atRank(counts, n / 2 + 1)), static_cast<long long>(atRank(counts, (99 * n + 99) / 100)),
                static_cast<long long>(counts.rbegin()->first));
}

// What is wrong with reading a file of this kind as a trace, if anything.
std::optional<std::string> kindProblem(const struct stat& st, const std::string& file)
{
    const bool standardInput = file == "-";
    if (S_ISREG(st.st_mode))
        return std::nullopt;
    if (S_ISDIR(st.st_mode))
        return std::string("it is a directory, not a trace");
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
        if (standardInput)
            return std::nullopt;
        return "it is a FIFO or socket: to read a pipe, give it on standard input (korvan decode - < " + file + ")";
    }
    if (standardInput && isatty(STDIN_FILENO))
        return std::string("it is a terminal: pipe a trace into korvan decode -, or name a file");
    return std::string("it is a device, not a trace");
}

// The trace's descriptor, or what is wrong. A name is looked at before it is opened, so
// that opening a device or a FIFO never waits or has effects of its own.
std::variant<int, std::string> openTrace(const std::string& file)
{
    if (file == "-") {
        struct stat st {};
        if (::fstat(STDIN_FILENO, &st) != 0)
            return std::string("cannot read standard input: ") + std::strerror(errno);
        if (auto problem = kindProblem(st, file))
            return "cannot read standard input: " + *problem;
        return STDIN_FILENO;
    }
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return "cannot read " + file + ": " + std::strerror(errno);
    if (auto problem = kindProblem(st, file))
        return "cannot read " + file + ": " + *problem;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return "cannot read " + file + ": " + std::strerror(errno);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return "cannot read " + file + ": it changed while it was opened";
    }
    return fd;
}

int decode(const DecodeArguments& args)
{
    const std::string name = args.file == "-" ? "standard input" : args.file;
    auto opened = openTrace(args.file);
    if (auto* error = std::get_if<std::string>(&opened)) {
        std::fprintf(stderr, "korvan decode: %s\n", error->c_str());
        return kUnreadableStatus;
    }
    const int fd = std::get<int>(opened);

    int rejections = 0;
    std::array<ErrorCounts, kPulseKinds> errors;
    Receiver receiver({[](const DecodedCommand& c) {
                           std::printf("%s device %d %s\n", seconds(c.timeUs).c_str(), c.device, c.on ? "on" : "off");
                       },
                       [&rejections](const Rejection& r) {
                           ++rejections;
                           std::printf("%s rejected: %s\n", seconds(r.timeUs).c_str(), r.message.c_str());
                       },
                       [&errors](PulseKind kind, std::int64_t width) {
                           ++errors[static_cast<std::size_t>(kind)][width - nominalWidthUs(kind)];
                       }});
    std::int64_t lastUs = 0;
    TraceReader reader([&receiver, &lastUs](const TraceSample& s) {
        receiver.write(s.timeUs, s.value);
        lastUs = s.timeUs;
    });

    std::optional<PortError> malformed;
    std::optional<std::string> readError;
    std::vector<char> buffer(std::size_t{1} << 16);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready{fd, POLLIN, 0};
            ::poll(&ready, 1, -1);
            continue;
        }
        if (n < 0) {
            readError = "cannot read " + name + ": " + std::strerror(errno);
            break;
        }
        malformed = n == 0 ? reader.finish() : reader.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        if (n == 0 || malformed)
            break;
    }
    if (fd != STDIN_FILENO)
        ::close(fd);
    receiver.finish(lastUs);

    if (args.stats) {
        std::printf("\n%-14s %7s %8s %8s %8s %8s %8s   (width error in us)\n", "pulse", "count", "nominal", "min",
                    "median", "p99", "max");
        ErrorCounts all;
        for (int k = 0; k < kPulseKinds; ++k) {
            const auto kind = static_cast<PulseKind>(k);
            const ErrorCounts& e = errors[static_cast<std::size_t>(k)];
            for (const auto& [error, count] : e)
                all[error] += count;
            printStats(pulseKindName(kind), nominalWidthUs(kind), e);
        }
        printStats("all", 0, all);
    }
    std::fflush(stdout);
    if (readError) {
        std::fprintf(stderr, "korvan decode: %s\n", readError->c_str());
        return kUnreadableStatus;
    }
    if (malformed) {
        std::fprintf(stderr, "korvan decode: %s: %s\n", name.c_str(), malformed->message.c_str());
        return kMalformedStatus;
    }
    return rejections == 0 ? 0 : kMalformedStatus;
}

}  // namespace

void addDecodeCommand(CLI::App& app, Runner& run)
{
    auto args = std::make_shared<DecodeArguments>();
    auto* sub = app.add_subcommand("decode", "decode a trace or VCD back into device commands, with timing checks");
    sub->add_option("FILE", args->file, "a text trace (--trace) or a VCD (--vcd), or - for standard input")->required();
    sub->add_flag("--stats", args->stats, "measure every kind of pulse against its nominal width");
    sub->footer("Examples:\n"
                "  korvan decode today.trace\n"
                "  korvan decode --stats today.vcd\n"
                "  korvan send 7 on --port none --trace - | korvan decode -");
    sub->callback([&run, args] { run = [args] { return decode(*args); }; });
}

}  // namespace korvan::cli
