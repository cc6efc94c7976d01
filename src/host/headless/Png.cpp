/*
 * Writes and reads RGB pictures through libpng's simplified image API, using function pointers
 * bound at run time. Both directions go through loadPng first, and a failed load comes back as an
 * ordinary error string, so callers need no separate check. writeScreenPng fills a buffer from the
 * emulated screen and hands it to writePng.
 */
#include "host/headless/Png.h"

#include <png.h>

#include <cstring>
#include <variant>

#include "platform/Framebuffer.h"
#include "platform/SharedLibrary.h"
#include "platform/machine.h"

namespace korvan {

namespace {

// This one list expands twice, into the members of PngLibrary and into the table load() passes on,
// so the two cannot drift apart.
#define KORVAN_PNG_FUNCTIONS(X) \
    X(png_image_write_to_file) X(png_image_begin_read_from_file) X(png_image_finish_read) X(png_image_free)

struct PngLibrary {
    KORVAN_PNG_FUNCTIONS(KORVAN_LIBRARY_MEMBER)
};

constexpr const char* kSoname = "libpng16.so.16";

std::variant<const PngLibrary*, std::string> load()
{
    static PngLibrary library;
    if (const auto failure = loadSharedLibrary(kSoname, {KORVAN_PNG_FUNCTIONS(KORVAN_LIBRARY_FUNCTION)}))
        return failure->message(kSoname, "PNG", "libpng16-16", "libpng 1.6 or later");
    return &library;
}

// libpng, loaded the first time a picture is written or read: the window never needs it.
std::variant<const PngLibrary*, std::string> loadPng()
{
    // A failed load is kept as well: later calls return the same error without trying again.
    static const std::variant<const PngLibrary*, std::string> loaded = load();
    return loaded;
}

}  // namespace

std::optional<std::string> writePng(const std::filesystem::path& path, std::span<const std::uint8_t> rgb,
                                    int width, int height)
{
    // libpng gets only a pointer, so a short buffer would be read past its end. A 640 by 480
    // picture needs 921,600 bytes.
    if (rgb.size() != static_cast<std::size_t>(width) * height * 3)
        return "the picture's size does not match its pixels";
    const auto loaded = loadPng();
    if (const auto* error = std::get_if<std::string>(&loaded))
        return *error;
    const PngLibrary& png = *std::get<const PngLibrary*>(loaded);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // The zeros mean no conversion to 8 bits and rows packed without padding.
    if (!png.png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr))
        return "cannot write " + path.string() + ": " + image.message;
    return std::nullopt;
}

PngRead readPng(const std::filesystem::path& path)
{
    const auto loaded = loadPng();
    if (const auto* error = std::get_if<std::string>(&loaded))
        return {std::nullopt, *error};
    const PngLibrary& png = *std::get<const PngLibrary*>(loaded);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png.png_image_begin_read_from_file(&image, path.c_str()))
        return {std::nullopt, "cannot read " + path.string() + ": " + image.message};
    // Beginning the read filled in the file's own format; replacing it makes libpng convert to
    // RGB. It must come before PNG_IMAGE_SIZE, which depends on the format.
    image.format = PNG_FORMAT_RGB;
    RgbImage result;
    result.width = static_cast<int>(image.width);
    result.height = static_cast<int>(image.height);
    result.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png.png_image_finish_read(&image, nullptr, result.rgb.data(), 0, nullptr)) {
        png.png_image_free(&image);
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
