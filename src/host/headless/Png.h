// Pictures as PNG files: 8-bit RGB, no time or text chunks, so the same pixels always give
// the same bytes. Reading decodes any PNG to the same RGB layout, for comparing pictures by
// their pixels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace korvan {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, row by row
};

// Returns what went wrong, if anything.
std::optional<std::string> writePng(const std::filesystem::path& path, std::span<const std::uint8_t> rgb,
                                    int width, int height);

struct PngRead {
    std::optional<RgbImage> image;
    std::string error;  // when there is no image
};
PngRead readPng(const std::filesystem::path& path);

// The screen as the operator sees it, pointer included, to a PNG file.
std::optional<std::string> writeScreenPng(const std::filesystem::path& path);

}  // namespace korvan
