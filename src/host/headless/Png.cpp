#include "host/headless/Png.h"

#include <png.h>

#include <cstring>

#include "platform/Framebuffer.h"
#include "platform/machine.h"

namespace korvan {

std::optional<std::string> writePng(const std::filesystem::path& path, std::span<const std::uint8_t> rgb,
                                    int width, int height)
{
    if (rgb.size() != static_cast<std::size_t>(width) * height * 3)
        return "the picture's size does not match its pixels";
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr))
        return "cannot write " + path.string() + ": " + image.message;
    return std::nullopt;
}

PngRead readPng(const std::filesystem::path& path)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {std::nullopt, "cannot read " + path.string() + ": " + image.message};
    image.format = PNG_FORMAT_RGB;
    RgbImage result;
    result.width = static_cast<int>(image.width);
    result.height = static_cast<int>(image.height);
    result.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, result.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return {std::nullopt, "cannot decode " + path.string() + ": " + image.message};
    }
    return {std::move(result), {}};
}

std::optional<std::string> writeScreenPng(const std::filesystem::path& path)
{
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kScreenWidth) * kScreenHeight * 3);
    takePicture(rgb, true);
    return writePng(path, rgb, kScreenWidth, kScreenHeight);
}

}  // namespace korvan
