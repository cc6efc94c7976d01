#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/clock.h"
#include "port/NullPort.h"
#include "port/SimPort.h"
#include "port/TextTrace.h"
#include "port/TraceReader.h"
#include "port/TracedPort.h"
#include "port/VcdTrace.h"

namespace korvan {
namespace {

class TraceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() / ("korvan-trace-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        setClock(&clock_);
    }
    void TearDown() override
    {
        setClock(nullptr);
        std::filesystem::remove_all(dir_);
    }

    std::string path(const char* name) const { return (dir_ / name).string(); }

    static std::string read(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Writes value at each time through a traced backend.
    void play(ParallelPort& port, std::initializer_list<std::pair<std::int64_t, int>> writes)
    {
        for (auto [t, v] : writes) {
            clock_.advanceTo(t);
            ASSERT_EQ(port.write(static_cast<std::uint8_t>(v)), std::nullopt);
        }
    }

    template <class T>
    static std::unique_ptr<TraceSink> open(const std::string& path)
    {
        auto opened = T::create(path);
        EXPECT_TRUE(std::holds_alternative<std::unique_ptr<T>>(opened));
        return std::move(std::get<std::unique_ptr<T>>(opened));
    }

    std::filesystem::path dir_;
    VirtualClock clock_;
};

TEST_F(TraceTest, BothTracesRecordEveryWriteAtItsTime)
{
    std::vector<std::unique_ptr<TraceSink>> traces;
    traces.push_back(open<TextTrace>(path("t.txt")));
    traces.push_back(open<VcdTrace>(path("t.vcd")));
    TracedPort port(std::make_unique<NullPort>(), std::move(traces));
    EXPECT_EQ(port.name(), "none");
    play(port, {{0, 0}, {10, 1}, {50010, 0}, {51010, 3}, {52010, 0}, {92010, 5}, {142010, 0}, {142010, 1}, {142010, 1}});
    port.emergencyZero();

    EXPECT_EQ(read(path("t.txt")),
              "# korvan port trace 1\n0 0\n10 1\n50010 0\n51010 3\n52010 0\n92010 5\n142010 0\n142010 1\n142010 1\n"
              "142010 0\n");
    const std::string vcd = read(path("t.vcd"));
    for (const char* declaration : {"$timescale 1 us $end", "$var wire 1 % data [0] $end", "$var wire 1 , data [7] $end",
                                    "$var wire 1 - d0 $end", "$var wire 1 . d1 $end", "$var wire 1 / d2 $end"})
        EXPECT_NE(vcd.find(declaration), std::string::npos) << declaration;
    // data[0..2] are % & ', d0..d2 are - . /; only the bits that change are written.
    EXPECT_EQ(vcd.substr(vcd.find("$enddefinitions $end\n") + 21),
              "#0\n0%\n0&\n0'\n0(\n0)\n0*\n0+\n0,\n0-\n0.\n0/\n"
              "#10\n1%\n1-\n"
              "#50010\n0%\n0-\n"
              "#51010\n1%\n1&\n1-\n1.\n"
              "#52010\n0%\n0&\n0-\n0.\n"
              "#92010\n1%\n1'\n1-\n1/\n"
              "#142010\n0%\n0'\n0-\n0/\n1%\n1-\n"
              "#142010\n0%\n0&\n0'\n0(\n0)\n0*\n0+\n0,\n0-\n0.\n0/\n");  // the emergency zero: every bit
}

TEST_F(TraceTest, OnTheRealClockTheHeaderSaysTheWallClockAtTimeZeroAndDecodeSkipsIt)
{
    {
        auto opened = TextTrace::create(path("t.txt"), 1'797'920'869'123'456);
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<TextTrace>>(opened));
        ASSERT_EQ(std::get<std::unique_ptr<TextTrace>>(opened)->record(10, 1), std::nullopt);
    }
    const std::string text = read(path("t.txt"));
    EXPECT_EQ(text, "# korvan port trace 1\n# wall clock at time 0: 2026-12-22T06:27:49.123456Z\n10 1\n");
    const auto samples = readTrace(text);
    ASSERT_TRUE(std::holds_alternative<std::vector<TraceSample>>(samples));
    EXPECT_EQ(std::get<std::vector<TraceSample>>(samples).size(), 1u);
}

TEST(UtcText, KeepsEveryMicrosecondAndItsLeadingZeros)
{
    EXPECT_EQ(utcText(0), "1970-01-01T00:00:00.000000Z");
    EXPECT_EQ(utcText(1'797'920'869'000'042), "2026-12-22T06:27:49.000042Z");
    EXPECT_EQ(utcText(-1), "1969-12-31T23:59:59.999999Z");
}

TEST_F(TraceTest, AnUnwritableTraceIsAnError)
{
    for (const auto& [file, why] : {std::pair{path("no/such/dir/t.txt"), "No such file or directory"},
                                    std::pair{std::string("/dev/full"), "No space left on device"}}) {
        auto opened = TextTrace::create(file);
        ASSERT_TRUE(std::holds_alternative<PortError>(opened)) << file;
        EXPECT_NE(std::get<PortError>(opened).message.find(why), std::string::npos) << file;
    }
}

TEST_F(TraceTest, SimReportsEachCommandAndKeepsTheDeviceState)
{
    std::vector<std::string> reports;
    SimPort sim([&](const std::string& line) { reports.push_back(line); });
    play(sim, {{0, 1}, {50000, 0}, {51000, 2}, {52000, 0}, {92000, 5}, {142000, 0}, {150000, 3}, {151000, 0}});
    EXPECT_EQ(reports, (std::vector<std::string>{"device 1 off", "receiver: value 3 without a start pulse"}));
    EXPECT_EQ(sim.deviceOn(1), false);
    EXPECT_EQ(sim.deviceOn(2), std::nullopt);
}

}  // namespace
}  // namespace korvan
