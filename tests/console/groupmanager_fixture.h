// The group manager on the headless host: the console from the login to the group manager,
// in a fresh working directory for the group files, with the screen pictures of a run
// compared against golden PNGs in tests/console/golden/.
//
// A missing reference is written to golden/candidates/ (ignored by git) and fails: a person
// looks at it and moves it into golden/. A mismatch writes <name>-actual.png beside the
// reference so both can be looked at.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "host/headless/Png.h"
#include "screens_fixture.h"

namespace korvan::screentest {

// Places on the group manager (window at 200, 70, 200 x 120).
namespace at {
inline const std::string field = "290 132";
inline const std::string on = "225 125";
inline const std::string off = "375 125";
inline const std::string back = "300 170";
inline const std::string plus = "220 170";
inline const std::string minus = "380 170";
inline const std::string close = "387 82";
inline const std::string minimise = "355 82";
inline const std::string maximise = "370 82";
// The create offer's box at (210, 80), 180 wide, two lines.
inline const std::string yes = "265 152";
inline const std::string no = "335 152";
inline const std::string boxClose = "377 92";
}  // namespace at

// From the control panel to the group manager.
inline constexpr std::string_view kToGroup = "click 300 180\nwait 600\n";

class GroupManagerTest : public ScreensTest {
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        std::string pattern = (std::filesystem::temp_directory_path() / "korvan-groups-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        workDir = pattern;
        oldDir = std::filesystem::current_path();
        std::filesystem::current_path(workDir);
    }
    void TearDown() override
    {
        std::filesystem::current_path(oldDir);
        std::filesystem::remove_all(workDir);
        ScreensTest::TearDown();
    }

    // Logs in and opens the group manager, then runs `script`, then the close button. Every
    // flow must end with the pointer shown again: it is looked for before the close.
    int runGroup(const std::string& script)
    {
        const int status = run(std::string{kLogIn} + std::string{kToPanel} + std::string{kToGroup} + script +
                               "move 100 400\nwait 300\nsnap pointer.png\nclick " + at::close + "\nwait 500\n");
        const PngRead picture = readPng(workDir / "pointer.png");
        EXPECT_TRUE(picture.image && pointerDrawnAt(*picture.image, 100, 400)) << "the pointer stayed hidden";
        return status;
    }
    // The pointer's white inside, just below its tip.
    static bool pointerDrawnAt(const RgbImage& image, int x, int y)
    {
        const std::size_t k = 3 * (static_cast<std::size_t>(y + 3) * image.width + x + 1);
        return image.rgb[k] == 255 && image.rgb[k + 1] == 255 && image.rgb[k + 2] == 255;
    }
    static std::string click(const std::string& place, int waitMs = 1000)
    {
        return "click " + place + "\nwait " + std::to_string(waitMs) + "\n";
    }
    // Types a group name into the field, then clicks `button`.
    static std::string named(const std::string& name, const std::string& button)
    {
        return click(at::field, 600) + "type " + name + "\nwait 300\n" + click(button);
    }
    // One answer at a prompt: the line, Enter, then the key that follows the result.
    static std::string answer(const std::string& line, const std::string& next = "x")
    {
        return "type " + line + "\nkey enter\nwait 300\nkey " + next + "\nwait 300\n";
    }

    std::string groupBytes(const std::string& name) const
    {
        std::ifstream in(workDir / (name + ".data"), std::ios::binary);
        if (!in)
            return "<none>";
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void writeGroup(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(workDir / (name + ".data"), std::ios::binary) << bytes;
    }
    std::size_t groupFiles() const
    {
        std::size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(workDir))
            n += entry.path().extension() == ".data";
        return n;
    }

    // A snap of the run (in the working directory) against golden/<name>.png.
    void expectGolden(const std::string& snap, const std::string& name) const
    {
        const std::filesystem::path dir = std::filesystem::path(KORVAN_SOURCE_DIR) / "tests" / "console" / "golden";
        const PngRead actual = readPng(workDir / snap);
        ASSERT_TRUE(actual.image) << actual.error;
        const auto reference = dir / (name + ".png");
        if (!std::filesystem::exists(reference)) {
            std::filesystem::create_directories(dir / "candidates");
            std::filesystem::copy_file(workDir / snap, dir / "candidates" / (name + ".png"),
                                       std::filesystem::copy_options::overwrite_existing);
            ADD_FAILURE() << "no golden picture " << reference << "; candidate written to golden/candidates/";
            return;
        }
        const PngRead expected = readPng(reference);
        ASSERT_TRUE(expected.image) << expected.error;
        if (actual.image->rgb != expected.image->rgb) {
            std::filesystem::copy_file(workDir / snap, dir / (name + "-actual.png"),
                                       std::filesystem::copy_options::overwrite_existing);
            ADD_FAILURE() << name << ": the picture differs from " << reference << "; see " << name << "-actual.png";
        }
    }

    std::filesystem::path workDir;
    std::filesystem::path oldDir;
};

}  // namespace korvan::screentest
