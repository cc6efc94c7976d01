// A group: a named list of device numbers in the file NAME.data of the working directory.
//
// Layout: one item " %d" per device in the order of addition, then the terminator " -1",
// nothing after it (an empty group is the 3 bytes " -1"). Reading skips any white space
// before an item, so other spacing and line breaks read the same.
//
// Damage. A file that ends before its terminator, holds something that is not a 16-bit number
// before it, or anything but blanks after it, is damaged: its list ends where the damage
// starts, for listing and switching, but it is never rewritten by an addition or a removal,
// since korvan would write over bytes it cannot read. repair() rewrites it in the canonical
// layout after keeping the old bytes as NAME.data.damaged.
//
// A group file that is a symbolic link stays one: the file it points to is read, locked
// and replaced, as passwd does with the settings file.
//
// Safety. Every write builds the whole new file and replaces the old one by rename (see
// FileReplace.h), so a crash at any moment leaves the old list or the new one. Writers of
// one group exclude each other with flock on a lock file beside it, ".NAME.data.lock": the
// group file itself cannot carry the lock, since each rename gives it a new inode. The lock
// is held from reading the list to the rename, so the group manager and `korvan group` never
// lose each other's additions. Readers need no lock: they see one whole file or the other.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvan {

// The group-name field holds at most this many characters.
inline constexpr std::size_t maxGroupNameLength = 9;

// A name the console's font can show, a shell can take as a word, and a file name can hold
// without leaving the directory or hiding: 1 to 9 printable ASCII characters, no '/', no
// "..", not starting with '-', '.' or a space. groupNameProblem says what is wrong.
std::optional<std::string> groupNameProblem(std::string_view name);
bool isValidGroupName(std::string_view name);

// What a group file holds, read by the rules above.
struct GroupList {
    std::vector<std::int16_t> devices;
    bool complete = false;  // the terminator was reached
    // Where and how the file is damaged: "damaged at byte 4: ...", bytes counted from 1.
    std::optional<std::string> damage;
};
// Messages quote the bytes at the damage, unless told not to: a file reached through a
// symbolic link may be anyone's, and its bytes are not the group's to show.
enum class QuoteDamage { bytes, none };
GroupList parseGroup(std::string_view bytes, QuoteDamage quote = QuoteDamage::bytes);
std::string formatGroup(const std::vector<std::int16_t>& devices);

struct GroupResult;

class GroupFile {
public:
    // The group when its file can be read; otherwise why not (a missing file, an invalid
    // name, a file that is not a regular file or is far too large).
    static GroupResult openGroup(std::string_view name, const std::filesystem::path& dir = ".");
    // Creates the empty group (" -1"). An existing file is kept as it is: another program
    // may have created the group since openGroup failed.
    static GroupResult createGroup(std::string_view name, const std::filesystem::path& dir = ".");

    // True when the list holds n; also for -1, the terminator, so -1 is never appended.
    // Reads the file afresh.
    bool findDevice(std::int16_t n) const;
    // Adds n at the end unless the list holds it already. Returns a message when the file
    // could not be rewritten, or is damaged; it is then unchanged.
    std::optional<std::string> appendDevice(std::int16_t n);
    // Removes every occurrence of n; the other numbers keep their order.
    std::optional<std::string> removeDevice(std::int16_t n);

    // A damaged group: its old bytes go to NAME.data.damaged (refused when that exists), then
    // the numbers read before the damage are written in the canonical layout. An undamaged
    // group is left as it is (`repaired` false).
    struct Repair {
        std::optional<std::string> error;
        bool repaired = false;
        std::filesystem::path kept;  // where the old bytes are
    };
    Repair repair();

    // How the file was damaged when it was opened (see parseGroup), with what to do about it.
    const std::optional<std::string>& damage() const { return damage_; }

    // The numbers as they were when the group was opened, first to last; -1 after the last.
    int nextDevice();
    // Ends the reading; nextDevice then yields -1.
    void close();

    const std::filesystem::path& filename() const { return path_; }

private:
    GroupFile(std::filesystem::path path, GroupList list);

    std::filesystem::path path_;
    std::vector<std::int16_t> devices_;
    std::optional<std::string> damage_;
    std::size_t next_ = 0;
};

// A group, or the message that says why there is none.
struct GroupResult {
    std::optional<GroupFile> group;
    std::string error;
    bool missing = false;  // no such file: the group does not exist
};

}  // namespace korvan
