// The file a trace is written to: a file by name, or standard output for "-". A FIFO is how
// a trace is streamed to another program (korvan decode -, a viewer); it is opened without
// waiting, so a FIFO that nobody reads is an error at once, never a hang. A pipe, FIFO or
// terminal stays non-blocking (standard output through a descriptor of its own), so that a
// reader that stops taking the trace ends the trace, never the sequence. An existing file
// is emptied only once it is open and known to be none of the files the caller keeps (the
// settings, a group, another trace), so a trace never writes over them.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <variant>
#include <vector>

#include "port/ParallelPort.h"

namespace korvan {

inline constexpr const char* kStandardOutput = "-";

// A file as the system knows it, whatever name or link leads to it.
struct FileId {
    dev_t device;
    ino_t inode;
    bool operator==(const FileId&) const = default;
};

// A file a trace must never be, and how to name it to the operator ("the settings file X").
struct KeptFile {
    FileId id;
    std::string what;
};

// The file path names (standard output for "-"), if it exists.
std::optional<FileId> fileIdOf(const std::string& path);
// The descriptor's file.
std::optional<FileId> fileIdOf(int fd);

// How the operator knows the trace's file: its name, or "standard output".
std::string traceFileName(const std::string& path);

struct OpenedTraceFile {
    int fd;
    FileId id;
};

// Opens path for a trace, created if missing and emptied if it is a regular file; for "-",
// a descriptor of its own on standard output. Non-blocking unless it is a file on a disk
// (or a socket, which is written with MSG_DONTWAIT). Refused when it is one of the kept files.
std::variant<OpenedTraceFile, PortError> openTraceFile(const std::string& path, const std::vector<KeptFile>& kept);

}  // namespace korvan
