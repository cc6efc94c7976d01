// Golden pictures of the toolkit: the screen compared, decoded pixel by pixel, with a PNG
// kept in tests/windows/golden/.
//
// A missing reference is written to golden/candidates/ (ignored by git) and fails: a person
// looks at it and moves it into golden/. A mismatch writes <name>-actual.png beside the
// reference so both can be looked at.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Framebuffer.h"
#include "platform/machine.h"

namespace korvan::test {

inline std::filesystem::path goldenDir()
{
    return std::filesystem::path(KORVAN_SOURCE_DIR) / "tests" / "windows" / "golden";
}

inline bool writeRgbPng(const std::filesystem::path& file, const std::vector<std::uint8_t>& rgb)
{
    std::filesystem::create_directories(file.parent_path());
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kScreenWidth;
    image.height = kScreenHeight;
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, file.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

inline bool readRgbPng(const std::filesystem::path& file, std::vector<std::uint8_t>& rgb)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, file.c_str()) == 0)
        return false;
    image.format = PNG_FORMAT_RGB;
    if (image.width != kScreenWidth || image.height != kScreenHeight) {
        png_image_free(&image);
        return false;
    }
    rgb.assign(PNG_IMAGE_SIZE(image), 0);
    return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
}

// The screen as the operator sees it, without the pointer, against golden/<name>.png.
inline void expectScreenMatchesGolden(const std::string& name)
{
    std::vector<std::uint8_t> actual(kScreenWidth * kScreenHeight * 3);
    takePicture(actual, false);

    const auto reference = goldenDir() / (name + ".png");
    if (!std::filesystem::exists(reference)) {
        const auto candidate = goldenDir() / "candidates" / (name + ".png");
        writeRgbPng(candidate, actual);
        ADD_FAILURE() << "no golden picture " << reference << "; candidate written to " << candidate;
        return;
    }
    std::vector<std::uint8_t> expected;
    ASSERT_TRUE(readRgbPng(reference, expected)) << "cannot read " << reference;

    std::size_t differing = 0;
    std::size_t first = 0;
    for (std::size_t k = 0; k < actual.size(); k += 3) {
        if (actual[k] != expected[k] || actual[k + 1] != expected[k + 1] || actual[k + 2] != expected[k + 2]) {
            if (differing++ == 0)
                first = k / 3;
        }
    }
    if (differing != 0) {
        const auto written = goldenDir() / (name + "-actual.png");
        writeRgbPng(written, actual);
        ADD_FAILURE() << name << ": " << differing << " pixels differ, the first at ("
                      << first % kScreenWidth << ", " << first / kScreenWidth << "); see " << written;
    }
}

}  // namespace korvan::test
