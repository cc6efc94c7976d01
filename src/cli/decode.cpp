// korvan decode FILE [--stats]: reads a text trace or a VCD back through the receiver model
// and prints every command it decodes and every pulse it rejects, with its time. With
// --stats it also measures each kind of pulse against its nominal width.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "port/Receiver.h"
#include "port/TraceReader.h"

namespace korvan::cli {
namespace {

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

// Errors against the nominal width: min, median, p99 (nearest rank), max.
void printStats(const char* name, std::int64_t nominal, std::vector<std::int64_t> errors)
{
    if (errors.empty()) {
        std::printf("%-14s %7d %8lld %8s %8s %8s %8s\n", name, 0, static_cast<long long>(nominal), "-", "-", "-", "-");
        return;
    }
    std::sort(errors.begin(), errors.end());
    const std::size_t n = errors.size();
    const std::size_t p99 = (99 * n + 99) / 100 - 1;
    std::printf("%-14s %7zu %8lld %+8lld %+8lld %+8lld %+8lld\n", name, n, static_cast<long long>(nominal),
                static_cast<long long>(errors.front()), static_cast<long long>(errors[n / 2]),
                static_cast<long long>(errors[p99]), static_cast<long long>(errors.back()));
}

int decode(const DecodeArguments& args)
{
    std::ifstream in(args.file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "korvan decode: cannot read %s: %s\n", args.file.c_str(), std::strerror(errno));
        return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    auto read = readTrace(text.str());
    if (auto* error = std::get_if<PortError>(&read)) {
        std::fprintf(stderr, "korvan decode: %s: %s\n", args.file.c_str(), error->message.c_str());
        return 2;
    }
    const auto& samples = std::get<std::vector<TraceSample>>(read);

    int rejections = 0;
    std::array<std::vector<std::int64_t>, kPulseKinds> errors;
    Receiver receiver({[](const DecodedCommand& c) {
                           std::printf("%s device %d %s\n", seconds(c.timeUs).c_str(), c.device, c.on ? "on" : "off");
                       },
                       [&rejections](const Rejection& r) {
                           ++rejections;
                           std::printf("%s rejected: %s\n", seconds(r.timeUs).c_str(), r.message.c_str());
                       },
                       [&errors](PulseKind kind, std::int64_t width) {
                           errors[static_cast<std::size_t>(kind)].push_back(width - nominalWidthUs(kind));
                       }});
    for (const TraceSample& s : samples)
        receiver.write(s.timeUs, s.value);
    receiver.finish(samples.empty() ? 0 : samples.back().timeUs);

    if (args.stats) {
        std::printf("\n%-14s %7s %8s %8s %8s %8s %8s   (width error in us)\n", "pulse", "count", "nominal", "min",
                    "median", "p99", "max");
        std::vector<std::int64_t> all;
        for (int k = 0; k < kPulseKinds; ++k) {
            const auto kind = static_cast<PulseKind>(k);
            const auto& e = errors[static_cast<std::size_t>(k)];
            all.insert(all.end(), e.begin(), e.end());
            printStats(pulseKindName(kind), nominalWidthUs(kind), e);
        }
        printStats("all", 0, all);
    }
    return rejections == 0 ? 0 : 1;
}

}  // namespace

void addDecodeCommand(CLI::App& app, Runner& run)
{
    auto args = std::make_shared<DecodeArguments>();
    auto* sub = app.add_subcommand("decode", "decode a trace or VCD back into device commands, with timing checks");
    sub->add_option("FILE", args->file, "a text trace (--trace) or a VCD (--vcd)")->required();
    sub->add_flag("--stats", args->stats, "measure every kind of pulse against its nominal width");
    sub->footer("Examples:\n"
                "  korvan decode today.trace\n"
                "  korvan decode --stats today.vcd");
    sub->callback([&run, args] { run = [args] { return decode(*args); }; });
}

}  // namespace korvan::cli
