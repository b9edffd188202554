// Time settings: lines of the NTP daemon's configuration "/etc/ntp.conf",
// the time-zone name of the system settings, the daylight-saving flag of the
// clock file "/etc/sysconfig/clock", and the switch to a new time zone (zone
// file, short zone text, clock file, system setting and the running
// process's time zone).
#pragma once

enum : int {
    VEXA_ERR_TIME_ZONE_COPY = 0x8000, // the zone file could not be copied to "/etc/localtime"
};

extern "C" {

// With a line: replaces the first line of "/etc/ntp.conf" that contains the
// key, or appends the line when none does. With NULL: deletes the first such
// line (none is success). 0 or -1.
int VLIBTimeUpdateConf(const char *szKey, const char *szLine);
// The zone name of the system settings into the buffer; *pcbLen gets its
// length plus one (0 when absent). With no buffer and size 0 only the
// length is measured. 0 or -1.
int VEXAZoneGet(char *szZone, int cbZone, int *pcbLen);
// *pblDST 1 when UTC of the clock file is "true" (any case), else 0: 0; -1
// when the key cannot be read.
int VEXAZoneIsDayLightSaving(int *pblDST);
// Switches to the zone of "/usr/share/zoneinfo/Timezone/": 1 when the new
// zone is in force, -1.
int VEXAZoneSet(const char *szZone);
}
