// System settings: the platform defaults "/etc.defaults/vexainfo.conf" (read
// only) and the system settings "/etc/vexainfo.conf" (written under
// lock_vexainfo), with copies of single settings in "/tmp".
#pragma once

extern "C" {

// Writes key="value" into the system settings under lock_vexainfo: 0; -1.
int VLIBCConfInfoSetKeyValue(const char *szKey, const char *szValue);
// "maxdisks" of the defaults; 0 when it cannot be read.
int VLIBCConfMaxdisksGet(void);
// 1 when the key's value in the defaults is "yes" in any case; 0 otherwise.
int VLIBCConfDefaultsIsYes(const char *szKey);
// The three switches asked on many roads, read once per process through the
// appliance's key reader: 1 when the value starts with "yes" in any case.
int VLIBCConfSupportRaid(void);
int VLIBCConfSupportRaidGroup(void);
int VLIBCConfSupportUbifsVolume(void);
// Copies the key's value from the system settings into "/tmp/<key>": 0; -1.
int VLIBCConfInfoCopyKeyvalToTmp(const char *szKey);
// Reads the first line of "/tmp/<key>" into the buffer: 0; -1.
int VLIBCConfInfoGetKeyvalFromTmp(const char *szKey, char *szValue, int cbValue);
}

namespace vlibc {

// The two files' paths, spelled here alone.
inline constexpr char kSystemSettings[] = "/etc/vexainfo.conf";
inline constexpr char kPlatformDefaults[] = "/etc.defaults/vexainfo.conf";

} // namespace vlibc
