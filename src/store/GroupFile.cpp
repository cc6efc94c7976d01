/*
 * Reads, creates, edits and repairs group files: device numbers as text, ended by -1. Opening a
 * group loads its list into the object, and nextDevice walks that copy, while findDevice,
 * appendDevice and removeDevice go back to the file. Writers resolve a symbolic link where they
 * rewrite, take the group's lock, clear stale temporary files, read the file again and replace it
 * whole, so an edit builds on the latest content. A damaged file can be read up to the damage, but
 * edits refuse it until repair has rewritten it.
 */
#include "store/GroupFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>

#include "store/FileReplace.h"
#include "store/printableText.h"
#include "platform/readRegularFile.h"

namespace korvan {
namespace {

// Ends the list in the file and is also what nextDevice returns at the end, so -1 can never be a
// device in a group.
constexpr std::int16_t terminator = -1;

// The name must have passed isValidGroupName: with '/' and ".." refused, the path stays inside
// dir.
std::filesystem::path groupPath(std::string_view name, const std::filesystem::path& dir)
{
    return dir / (std::string(name) + ".data");
}

// A group of every possible device number is under 300 KB; far larger is not a group file.
constexpr std::size_t maxGroupFileSize = 16 * kMiB;

FileRead readGroupFile(const std::filesystem::path& path)
{
    return readRegularFile(path, maxGroupFileSize);
}

bool isLink(const std::filesystem::path& path)
{
    // With the error_code overload a path that cannot be examined counts as no link instead of
    // throwing.
    std::error_code error;
    return std::filesystem::is_symlink(path, error);
}

// Where a rewrite goes: the group file, or the file its symbolic link points to.
std::variant<std::filesystem::path, std::string> writtenPath(const std::filesystem::path& path)
{
    if (!isLink(path))
        return path;
    std::error_code error;
    // replaceFile renames over its target, which would turn a link into a plain file. Resolving
    // the link first keeps it and changes the file behind it. The lock is then taken beside that
    // file, so groups linked to the same file exclude each other.
    std::filesystem::path target = std::filesystem::canonical(path, error);
    if (error)
        return path.string() + ": a symbolic link to a file that cannot be reached: " + error.message() +
               " (not changed)";
    return target;
}

// A link may lead to a file that is no group at all, so its bytes are kept out of the damage
// message.
QuoteDamage quoteFor(const std::filesystem::path& path)
{
    return isLink(path) ? QuoteDamage::none : QuoteDamage::bytes;
}

// A new group file gets the mode a plain fopen would give it; a rewritten one keeps its own.
mode_t groupFileMode(const std::filesystem::path& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        return st.st_mode & 07777;
    // The mask is read from /proc because umask() can only report it by changing it, which would
    // affect other threads for a moment. If the line is not found, 022 applies and a new file gets
    // 0644; a mask of 027 gives 0640.
    mode_t mask = 022;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Umask:", 0) == 0) {
            mask = static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
            break;
        }
    }
    return 0666 & ~mask;
}

// Holds the writers' lock of one group for its lifetime. The lock file is korvan's own: a
// symbolic link or anything but a regular file in its place is refused, never followed.
class GroupLock {
public:
    // The constructor does not throw on a failed lock: the caller must check error() before it
    // touches the group.
    explicit GroupLock(const std::filesystem::path& group)
    {
        // For pumps.data the lock is .pumps.data.lock. The group file itself would not do, because
        // each rewrite puts a new file under its name and a lock would stay with the old one.
        const std::filesystem::path lockPath = group.parent_path() / ("." + group.filename().string() + ".lock");
        // O_NOFOLLOW makes a link fail with ELOOP, and O_NONBLOCK keeps the open from hanging on a
        // FIFO or device, so the type can be checked afterwards.
        fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0666);
        const auto notOurs = [&lockPath](const char* what) {
            return lockPath.string() + ": is " + what + ", not korvan's lock file (remove it to use the group)";
        };
        if (fd_ < 0) {
            error_ = errno == ELOOP    ? notOurs("a symbolic link")
                     : errno == EISDIR ? notOurs("a directory")
                                       : lockPath.string() + ": cannot lock the group: " + std::strerror(errno);
            return;
        }
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            error_ = notOurs("a special file");
            return;
        }
        // Waits until the current holder is done; a signal only restarts the wait. The lock
        // belongs to this open descriptor, so taking a second GroupLock on the same group while
        // holding one would wait forever, even within one thread.
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                error_ = lockPath.string() + ": cannot lock the group: " + std::strerror(errno);
                return;
            }
        }
    }
    ~GroupLock()
    {
        // Closing the descriptor releases the lock. The lock file stays: if it were removed, one
        // writer could hold the old file and another a new one.
        if (fd_ >= 0)
            ::close(fd_);
    }
    GroupLock(const GroupLock&) = delete;
    GroupLock& operator=(const GroupLock&) = delete;

    const std::optional<std::string>& error() const { return error_; }

private:
    int fd_ = -1;
    std::optional<std::string> error_;
};

bool isTemporarySuffix(std::string_view suffix)
{
    return suffix.size() == temporarySuffixLength && std::all_of(suffix.begin(), suffix.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
           });
}

// Temporary files of a group are written only under its lock, so those found while holding
// the lock were left by a writer that died before its rename. Only regular files of exactly
// that name are taken.
void removeStaleTemporaries(const std::filesystem::path& group)
{
    // Call this only while holding the group's lock; otherwise it could delete a file that a live
    // writer is about to rename.
    const std::string prefix = temporaryPrefix(group);
    const std::filesystem::path dir = group.parent_path().empty() ? "." : group.parent_path();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        // is_regular_file follows links, so links are excluded separately. Errors are ignored
        // here: a leftover that cannot be removed does not stop the write.
        if (name.rfind(prefix, 0) == 0 && isTemporarySuffix(std::string_view(name).substr(prefix.size())) &&
            entry.is_regular_file(error) && !entry.is_symlink(error))
            std::filesystem::remove(entry.path(), error);
    }
}

// What the operator reads about a damaged group file, and what to do.
std::string damageMessage(const std::filesystem::path& path, const std::string& damage)
{
    std::string name = path.filename().string();
    // Cuts the extension to get the group name for the command, so the path must end in ".data".
    name.resize(name.size() - std::string_view(".data").size());
    return path.string() + " is " + damage + "; it is read up to there but never rewritten (`korvan group " + shellWord(name) +
           " repair` rewrites it and keeps the old bytes as " + path.filename().string() + ".damaged)";
}

std::string notAGroupName(std::string_view name)
{
    return "\"" + printableText(name) + "\" is not a group name: " + groupNameProblem(name).value_or("");
}

// Reads the list under the writers' lock, lets `change` edit it, and replaces the file
// when its bytes differ from the canonical layout of the edited list.
template <typename Change>
std::optional<std::string> rewrite(const std::filesystem::path& group, Change change)
{
    auto written = writtenPath(group);
    if (auto* error = std::get_if<std::string>(&written))
        return *error;
    const std::filesystem::path& path = std::get<std::filesystem::path>(written);
    const GroupLock lock(path);
    if (lock.error())
        return lock.error();
    removeStaleTemporaries(path);
    // Read only once the lock is held, so that a change another writer has just made is not lost.
    const FileRead current = readGroupFile(path);
    if (!current.bytes)
        return current.error;
    GroupList list = parseGroup(*current.bytes, quoteFor(group));
    // The message gets the group's own path, not the resolved one, because a link's target need
    // not end in ".data".
    if (list.damage)
        return damageMessage(group, *list.damage);
    std::vector<std::int16_t> devices = std::move(list.devices);
    change(devices);
    const std::string bytes = formatGroup(devices);
    // An edit that changes nothing writes nothing. The comparison is on bytes, so a file with a
    // trailing newline is still rewritten into the canonical layout.
    if (bytes == *current.bytes)
        return std::nullopt;
    return replaceFile(path, bytes, groupFileMode(path));
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

std::optional<std::string> groupNameProblem(std::string_view name)
{
    // Characters, not bytes: a UTF-8 sequence counts once (and is refused below anyway).
    const auto characters = std::count_if(name.begin(), name.end(), [](char c) { return (c & 0xC0) != 0x80; });
    // Must come before the checks below that call front(), which needs a name that is not empty.
    if (name.empty())
        return "it is empty";
    if (characters > static_cast<std::ptrdiff_t>(maxGroupNameLength))
        return "it has " + std::to_string(characters) + " characters, at most " + std::to_string(maxGroupNameLength) +
               " are allowed";
    if (!std::all_of(name.begin(), name.end(), [](char c) { return c >= ' ' && c <= '~'; }))
        return "only printable ASCII characters are allowed, no control characters";
    if (name.front() == '-' || name.front() == '.' || name.front() == ' ')
        return "it must not start with '-', '.' or a space";
    if (name.find('/') != std::string_view::npos || name.find("..") != std::string_view::npos)
        return "it must not hold '/' or '..'";
    return std::nullopt;
}

bool isValidGroupName(std::string_view name)
{
    return !groupNameProblem(name);
}

// Reads numbers until -1 and stops at the first damage, keeping the devices read so far. For " 3
// 7" it returns 3 and 7 with `complete` unset and damage at byte 5, just past the end. Text after
// the terminator is damage too, but then `complete` is set and the list is whole.
GroupList parseGroup(std::string_view bytes, QuoteDamage quote)
{
    GroupList list;
    const auto damaged = [&](std::size_t at, const std::string& what) {
        // Positions in messages count from 1, offsets in the code from 0.
        list.damage = "damaged at byte " + std::to_string(at + 1) + ": " + what;
        return list;
    };
    // The bytes from `at` to the next blank, as a message shows them.
    const auto word = [&](std::size_t at) -> std::string {
        if (quote == QuoteDamage::none)
            return "what stands there";
        std::size_t end = at;
        // At most 16 bytes are quoted, however long the damaged word is.
        while (end < bytes.size() && !isBlank(bytes[end]) && end - at < 16)
            ++end;
        return "\"" + printableText(bytes.substr(at, end - at)) + "\"";
    };
    std::size_t at = 0;
    for (;;) {
        while (at < bytes.size() && isBlank(bytes[at]))
            ++at;
        if (at >= bytes.size())
            return damaged(at, at == 0 || list.devices.empty() ? "it holds no group, not even the terminator \" -1\""
                                                               : "it ends before its terminator \" -1\"");
        const std::size_t start = at;
        bool negative = false;
        // A plus sign is accepted and dropped; either sign must be followed directly by a digit.
        if (bytes[at] == '-' || bytes[at] == '+')
            negative = bytes[at++] == '-';
        if (at >= bytes.size() || !isDigit(bytes[at]))
            return damaged(start, word(start) + " is not a device number");
        long value = 0;
        while (at < bytes.size() && isDigit(bytes[at])) {
            // The cap lies outside the range of device numbers, so a long run of digits cannot
            // overflow `value` and is still refused by the range check below.
            value = std::min(value * 10 + (bytes[at] - '0'), 100000L);
            ++at;
        }
        if (negative)
            value = -value;
        if (value < INT16_MIN || value > INT16_MAX)
            return damaged(start, word(start) + " is not a device number from -32768 to 32767");
        if (value == terminator)
            break;
        list.devices.push_back(static_cast<std::int16_t>(value));
    }
    list.complete = true;
    while (at < bytes.size() && isBlank(bytes[at]))
        ++at;
    if (at < bytes.size())
        return damaged(at, word(at) + " follows the terminator \" -1\"");
    return list;
}

// The one canonical layout, which rewrite compares against: 3 and 7 give " 3 7 -1", an empty list
// " -1".
std::string formatGroup(const std::vector<std::int16_t>& devices)
{
    std::string bytes;
    for (const std::int16_t device : devices)
        bytes += " " + std::to_string(device);
    return bytes + " -1";
}

// A damaged list is still loaded, so the devices before the damage can be walked.
GroupFile::GroupFile(std::filesystem::path path, GroupList list)
    : path_(std::move(path)), devices_(std::move(list.devices))
{
    if (list.damage)
        damage_ = damageMessage(path_, *list.damage);
}

GroupResult GroupFile::openGroup(std::string_view name, const std::filesystem::path& dir)
{
    if (!isValidGroupName(name))
        return {std::nullopt, notAGroupName(name)};
    std::filesystem::path path = groupPath(name, dir);
    // No lock is needed to read: writers replace the file by a rename, so a reader gets the old
    // content or the new, not a mixture.
    const FileRead file = readGroupFile(path);
    if (!file.bytes)
        return {std::nullopt, file.error, file.missing};
    GroupList list = parseGroup(*file.bytes, quoteFor(path));
    return {GroupFile(std::move(path), std::move(list)), {}};
}

GroupResult GroupFile::createGroup(std::string_view name, const std::filesystem::path& dir)
{
    if (!isValidGroupName(name))
        return {std::nullopt, notAGroupName(name)};
    std::filesystem::path path = groupPath(name, dir);
    const GroupLock lock(path);
    if (lock.error())
        return {std::nullopt, *lock.error()};
    removeStaleTemporaries(path);
    // Checked under the lock, so two creators cannot both find the group absent. A group that
    // exists keeps its devices and is simply loaded.
    if (::access(path.c_str(), F_OK) != 0) {
        if (auto error = replaceFile(path, formatGroup({}), groupFileMode(path)))
            return {std::nullopt, *error};
    }
    const FileRead file = readGroupFile(path);
    if (!file.bytes)
        return {std::nullopt, file.error};
    return {GroupFile(std::move(path), parseGroup(*file.bytes)), {}};
}

// Reads the file afresh, so it sees changes made since the group was opened. The terminator always
// counts as found, an unreadable file holds nothing, and in a damaged one only the part before the
// damage is searched.
bool GroupFile::findDevice(std::int16_t n) const
{
    if (n == terminator)
        return true;
    const FileRead file = readGroupFile(path_);
    if (!file.bytes)
        return false;
    const std::vector<std::int16_t> devices = parseGroup(*file.bytes).devices;
    return std::find(devices.begin(), devices.end(), n) != devices.end();
}

// Adds at the end: 5 turns " 3 7 -1" into " 3 7 5 -1". A device already listed and -1 itself are
// left out. The list loaded in this object does not change.
std::optional<std::string> GroupFile::appendDevice(std::int16_t n)
{
    return rewrite(path_, [n](std::vector<std::int16_t>& devices) {
        if (n != terminator && std::find(devices.begin(), devices.end(), n) == devices.end())
            devices.push_back(n);
    });
}

std::optional<std::string> GroupFile::removeDevice(std::int16_t n)
{
    // Erases every occurrence; a number that is not listed is no error.
    return rewrite(path_, [n](std::vector<std::int16_t>& devices) { std::erase(devices, n); });
}

GroupFile::Repair GroupFile::repair()
{
    const auto failed = [](std::string error) {
        Repair result;
        result.error = std::move(error);
        return result;
    };
    auto written = writtenPath(path_);
    if (auto* error = std::get_if<std::string>(&written))
        return failed(*error);
    const std::filesystem::path& path = std::get<std::filesystem::path>(written);
    const GroupLock lock(path);
    if (lock.error())
        return failed(*lock.error());
    removeStaleTemporaries(path);
    const FileRead current = readGroupFile(path);
    if (!current.bytes)
        return failed(current.error);
    GroupList list = parseGroup(*current.bytes);
    // An undamaged group is left alone, and no copy is made.
    if (!list.damage)
        return {};
    const std::filesystem::path kept = path.string() + ".damaged";
    const mode_t mode = groupFileMode(path);
    // The old bytes must be on disk before the group is replaced. createNewFile refuses an
    // existing copy, so the bytes kept by an earlier repair are not overwritten and this repair
    // stops.
    if (auto error = createNewFile(kept, *current.bytes, mode))
        return failed(*error + "; " + path_.string() + " is not repaired");
    if (auto error = replaceFile(path, formatGroup(list.devices), mode))
        return failed(*error + " (its old bytes are kept in " + kept.string() + ")");
    // The loaded list now matches the repaired file, and walking starts again from the first
    // device.
    devices_ = std::move(list.devices);
    next_ = 0;
    damage_.reset();
    return {std::nullopt, true, kept};
}

int GroupFile::nextDevice()
{
    // Once the list is used up, each further call returns -1 again.
    return next_ < devices_.size() ? devices_[next_++] : terminator;
}

void GroupFile::close()
{
    // Only the loaded list is dropped. The path stays, so the calls that go to the file still
    // work, while nextDevice returns -1.
    devices_.clear();
    next_ = 0;
}

}  // namespace korvan
