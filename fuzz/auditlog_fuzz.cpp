// The audit log reader against arbitrary bytes, read through a file descriptor as
// `korvan status` and `korvan log` read it: it must never fail, and every record it gives
// must come back unchanged from its own one-line form.
// fuzz-sources: src/store/AuditLogReader.cpp src/store/AuditRecord.cpp src/store/printableText.cpp src/cli/times.cpp
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

#include "cli/times.h"
#include "store/AuditLogReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int fd = ::memfd_create("auditlog", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size) || ::lseek(fd, 0, SEEK_SET) != 0)
        std::abort();
    korvan::AuditLogReader reader(fd);
    while (const std::optional<korvan::AuditRecord> record = reader.next()) {
        const std::string line = korvan::formatAuditRecord(*record);
        if (line.find('\n') != std::string::npos || korvan::parseAuditRecord(line) != record)
            std::abort();
        (void)korvan::cli::recordTimeMs(record->time);
    }
    if (reader.error())
        std::abort();
    ::close(fd);
    return 0;
}
