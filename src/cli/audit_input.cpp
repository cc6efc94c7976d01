/*
 * Opens the audit log that a command reads and reports afterwards how the reading went. The
 * constructor settles on standard input, a named file or the default log, and leaves either a
 * descriptor or an error text, so callers check ok() before they read from fd(). Once the reader
 * is through, finish() turns its counts and its error into messages on stderr.
 */
#include "cli/audit_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "store/AuditLog.h"

namespace korvan::cli {

void addAuditLogOption(CLI::App& command, std::string& file)
{
    command.add_option("--audit-log", file, "read this audit log (- for standard input) instead of korvan's own")
        ->type_name("FILE");
}

AuditInput::AuditInput(const std::string& file)
{
    if (file == "-") {
        name_ = "standard input";
        fd_ = STDIN_FILENO;
        return;
    }
    const bool given = !file.empty();
    name_ = given ? file : AuditLog::defaultPath();
    // Non-blocking, so that a FIFO without a writer is refused at once instead of hanging.
    const int fd = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // A missing default log sets missing_ as well as error_, while a missing file that the
        // user named sets error_ alone.
        missing_ = errno == ENOENT && !given;
        error_ = "cannot read the audit log " + name_ + ": " + std::strerror(errno);
        return;
    }
    // The check is made on the open descriptor, so it judges the very file that will be read.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error_ = "the audit log " + name_ + " is not a regular file (use - to read a pipe)";
        return;
    }
    fd_ = fd;
    owned_ = true;
}

AuditInput::~AuditInput()
{
    if (owned_)
        ::close(fd_);
}

bool AuditInput::finish(const char* command, const AuditLogReader& reader) const
{
    if (reader.unreadableLines() > 0)
        std::fprintf(stderr, "korvan %s: %zu line%s of %s %s (the first is line %zu); skipped\n", command,
                     reader.unreadableLines(), reader.unreadableLines() == 1 ? "" : "s", name_.c_str(),
                     reader.unreadableLines() == 1 ? "is not an audit record" : "are not audit records",
                     reader.firstUnreadableLine());
    if (reader.error()) {
        std::fprintf(stderr, "korvan %s: reading the audit log %s failed: %s\n", command, name_.c_str(),
                     reader.error()->c_str());
        return false;
    }
    return true;
}

}  // namespace korvan::cli
