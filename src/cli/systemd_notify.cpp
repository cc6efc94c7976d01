#include "cli/systemd_notify.h"

#include <cstdlib>
#include <dlfcn.h>
#include <mutex>

#include <systemd/sd-daemon.h>

namespace korvan::cli {

void notifySystemd(const std::string& state, const std::function<void(const std::string&)>& say)
{
    if (!std::getenv("NOTIFY_SOCKET"))
        return;
    static std::once_flag once;
    static decltype(&::sd_notify) notify = nullptr;
    std::call_once(once, [&say] {
        void* handle = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
        if (handle)
            notify = reinterpret_cast<decltype(notify)>(dlsym(handle, "sd_notify"));
        if (!notify)
            say(std::string("cannot tell systemd how the station is doing: ") + dlerror());
    });
    if (notify)
        notify(0, state.c_str());
}

}  // namespace korvan::cli
