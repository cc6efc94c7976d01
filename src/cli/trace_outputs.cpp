/*
 * Refuses trace paths that would overwrite a file korvan keeps, or each other. traceOutputsError
 * gathers the kept files through keptFiles, compares each named output with them by file id, then
 * compares the two outputs, and returns the first clash as a message. The answer reflects the disk
 * at the time of the call; nothing is remembered between calls.
 */
#include "cli/trace_outputs.h"

#include <filesystem>
#include <system_error>

#include "store/AuditLog.h"

namespace korvan::cli {

namespace {

void keep(std::vector<KeptFile>& kept, const std::string& path, const std::string& what)
{
    if (const auto id = fileIdOf(path))
        kept.push_back({*id, what + " " + path});
}

}  // namespace

std::vector<KeptFile> keptFiles(const PortOptions& options)
{
    std::vector<KeptFile> kept;
    if (options.trace.empty() && options.vcd.empty())
        return kept;
    if (!options.settingsFile.empty())
        keep(kept, options.settingsFile.string(), "the settings file");
    keep(kept, AuditLog::defaultPath(), "the audit log");
    // The error_code overloads keep a group directory that is missing or unreadable from throwing:
    // the loop ends and the files gathered so far still count.
    std::error_code error;
    for (std::filesystem::directory_iterator entry(options.groupDir, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::filesystem::path& path = entry->path();
        if (path.extension() == ".data" && entry->is_regular_file(error))
            keep(kept, path.string(), "the group file");
    }
    return kept;
}

std::optional<std::string> traceOutputsError(const PortOptions& options)
{
    struct Output {
        const char* option;
        const std::string& path;
    };
    const Output outputs[] = {{"--trace", options.trace}, {"--vcd", options.vcd}};
    const std::vector<KeptFile> kept = keptFiles(options);
    for (const Output& output : outputs) {
        if (output.path.empty())
            continue;
        const auto id = fileIdOf(output.path);
        // An output without an id is an empty optional, which equals no file's id, so it passes
        // here.
        for (const KeptFile& file : kept)
            if (id == file.id)
                return std::string(output.option) + " " + output.path + " is " + file.what +
                       ": give the trace a file of its own";
    }
    if (options.trace.empty() || options.vcd.empty())
        return std::nullopt;
    // Files that do not exist yet are told apart by name.
    const auto canonical = [](const std::string& path) -> std::optional<std::filesystem::path> {
        std::error_code error;
        auto full = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
        if (error || path == kStandardOutput)
            return std::nullopt;
        return full;
    };
    const auto traceName = canonical(options.trace);
    const auto traceId = fileIdOf(options.trace);
    // The tests on traceName and traceId matter: two empty optionals compare equal, so without
    // them two paths that yield nothing would count as one file. By name, out.vcd and ./out.vcd
    // clash before either exists.
    const bool sameName = options.trace == options.vcd || (traceName && traceName == canonical(options.vcd));
    if (sameName || (traceId && traceId == fileIdOf(options.vcd)))
        return "--trace " + options.trace + " and --vcd " + options.vcd +
               " are the same file: give each trace a file of its own";
    return std::nullopt;
}

}  // namespace korvan::cli
