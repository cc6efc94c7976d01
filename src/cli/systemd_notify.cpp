/*
 * Passes state lines to systemd through a function looked up in libsystemd on the first call that
 * finds NOTIFY_SOCKET set.
 */
#include "cli/systemd_notify.h"

#include <cstdlib>
#include <mutex>

#include <systemd/sd-daemon.h>

#include "platform/SharedLibrary.h"

namespace korvan::cli {

void notifySystemd(const std::string& state, const std::function<void(const std::string&)>& say)
{
    if (!std::getenv("NOTIFY_SOCKET"))
        return;
    static std::once_flag once;
    static decltype(&::sd_notify) notify = nullptr;
    // Serve calls this from several places; the load is tried once, and later calls reuse its
    // result.
    std::call_once(once, [&say] {
        constexpr const char* kSoname = "libsystemd.so.0";
        if (const auto failure = loadSharedLibrary(kSoname, {{reinterpret_cast<void**>(&notify), "sd_notify"}}))
            say("cannot tell systemd how the station is doing: " + failure->message(kSoname, "systemd", "libsystemd0", "libsystemd"));
    });
    // Still null after a failed load, which makes later calls do nothing.
    if (notify)
        notify(0, state.c_str());
}

}  // namespace korvan::cli
