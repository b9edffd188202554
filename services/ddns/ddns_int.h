// What the DDNS functions share: the daemon's program, pid files and
// control script.
#pragma once

namespace services::internal {

inline constexpr const char *kDdnsDaemon = "/usr/vexa/sbin/ddnsd";
inline constexpr const char *kDdnsPidFile = "/var/run/ddnsd.pid";
inline constexpr const char *kDdnsHeartbeatPidFile = "/var/run/heartbeatd.pid";
inline constexpr const char *kDdnsScript = "/usr/vexa/etc/rc.d/S09DDNS.sh";
inline constexpr const char *kDdnsConf = "/etc/ddns.conf";

} // namespace services::internal
