// Recycle bins: a share keeps deleted files in its bin when its status bit
// 0x100 is set (0x200: for administrators only); the users' home share
// "home" keeps its switch in the system settings instead.
#pragma once

extern "C" {

// Writes "enable_homeshare_recyclebin" ("yes" for 1, else "no") into the
// system settings: 0; -1.
int VEXAHomeRecycleBinSet(int on);
// Turns the share's recycle bin on (1) or off (any other value) through
// the share update; nothing is written when it is so already. 0; -1.
int VEXARecycleStatusSet(const char *szShare, int on);
// The same for the administrators-only switch; "home" has none (0).
int VEXARecycleAdminOnlyStatusSet(const char *szShare, int on);
}
