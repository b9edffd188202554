// What the service settings steps do beside their own steps: the reset of
// one service port that collides with the reserved port 412, and the
// conversion of one SMART history log from disk device names to the disks'
// serial numbers.
#pragma once

extern "C" {

// When the key of "/etc/vexainfo.conf" holds exactly "412", sets it to the
// default port (under lock_vexainfo) and tells the administrators that the
// service's port was reset. 0 when the key was reset or left alone; -1 when
// the reset failed (logged).
int ResetPort412(const char *szService, const char *szKey, const char *szDefaultPort);

// Rewrites the SMART history log: each line of a disk device ("/dev/sda=...")
// is named after the disk's serial number ("<serial>_TIME=..."), a disk whose
// serial cannot be read keeps its line, lines converted before stay and other
// lines are dropped. A log that cannot be opened or is empty is left alone.
// Always 0.
int ConvertSmartLog(const char *szLogPath);
}
