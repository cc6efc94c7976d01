// Telling systemd how a service is doing (sd_notify: READY=1, STATUS=..., STOPPING=1).
// libsystemd is loaded only when systemd asked for such news ($NOTIFY_SOCKET is set), so
// the program starts without it and the compression libraries it brings in.
#pragma once

#include <functional>
#include <string>

namespace korvan::cli {

// Sends STATE when systemd listens; says once through `say` if libsystemd cannot be loaded.
void notifySystemd(const std::string& state, const std::function<void(const std::string&)>& say);

}  // namespace korvan::cli
