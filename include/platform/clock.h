// The kernel's time zone (settimeofday with a time zone and no time).
//
// The kernel keeps one time zone for the whole machine, outside every
// namespace. In a build for the appliance's kernel the call is the real one;
// in any other build it is never made (ENOSYS: a test would change this
// machine's clock settings); with the simulated appliance's models linked in
// each call is appended to "/sys/kernel/tz_model" as "minuteswest=<n> dsttime=<n>".
#pragma once

extern "C" {

// Sets the kernel's time zone: 0, or -1 with errno.
int VPLATTimeZoneSet(int iMinutesWest, int iDstTime);
}
