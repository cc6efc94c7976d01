// What korvan doctor's checks share: the report they print, in the README's words, and the
// checks that every real port has in common.
#pragma once

#include <string>
#include <sys/types.h>

namespace korvan::cli {

inline constexpr const char* kLogInAgain = ", then log out and in again";

class Report {
public:
    void ok(const std::string& what);
    void fail(const std::string& what, const std::string& fix);
    void advise(const std::string& what, const std::string& fix);
    void info(const std::string& what);
};

std::string userName();
// The group a device node belongs to, or `otherwise` when it cannot be seen.
std::string groupOf(const std::string& device, const std::string& otherwise);
bool inGroup(gid_t gid);
// Real-time scheduling and memory locking, with limits.d lines for portGroup as the fix.
void checkRealTime(Report& report, const std::string& portGroup);

// korvan doctor --port gpio:...
int gpioDoctor(const std::string& spec);

}  // namespace korvan::cli
