// What the time functions share: the files they keep, and the readers and
// the line writer behind them, which take their file as an argument.
#pragma once

namespace services::internal {

inline constexpr const char *kTimeNtpConf = "/etc/ntp.conf";
inline constexpr const char *kTimeClockFile = "/etc/sysconfig/clock";
inline constexpr const char *kTimeZoneDir = "/usr/share/zoneinfo/Timezone/";
inline constexpr const char *kTimeZoneList = "/usr/share/zoneinfo/Timezone/tzlist";
inline constexpr int kTimeLockTimeoutSec = 5;

// VLIBTimeUpdateConf on the given file.
int TimeConfLineUpdate(const char *szFile, const char *szKey, const char *szLine);
// The daylight-saving flag of a clock file: 0 with the flag, -1 when its
// UTC key cannot be read.
int TimeClockDstGet(const char *szFile, int *pblDST);
// The short zone text of a zone in a zone list (at most cbShort - 1 bytes):
// 1 found, 0 not in the list, -1.
int TimeZoneShortGet(const char *szList, const char *szZone, char *szShort, int cbShort);
// A zone name that names a file of the zone folder itself: not empty, no
// path separator, not "." or "..".
bool TimeZoneNameOk(const char *szZone);

} // namespace services::internal
