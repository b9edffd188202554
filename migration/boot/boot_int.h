// The files the boot-event and every-run steps read and repair.
#pragma once

namespace migration::internal {

inline constexpr const char *kBootSmbDefaults = "/usr/vexa/etc.defaults/smb.conf";
inline constexpr const char *kBootSmbConf = "/usr/vexa/etc/smb.conf";
inline constexpr const char *kBootKeyFormat = "%s=\"%s\"\n";

} // namespace migration::internal
