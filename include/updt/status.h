// The updater's status files, update log, mounts and command runner.
#pragma once

#include <cstddef>

inline constexpr const char *SZF_UPDT_PROGRESS = "/tmp/update.progress";
inline constexpr const char *SZF_UPDT_MESSAGE = "/tmp/update.message";
inline constexpr const char *SZF_UPDT_LOG = "/var/log/vexaupdate.log";
inline constexpr std::size_t UPDT_LOG_MAX_SIZE = 10000;

// Results of the status-file writer.
enum : int {
    UPDT_STATUS_OK = 0,
    UPDT_STATUS_OPEN_FAILED = -1,
    UPDT_STATUS_LOCK_FAILED = -2,
    UPDT_STATUS_WRITE_FAILED = -3,
};

extern "C" {

// Writes text at the start of the file under flock (retrying 20 times when
// fRetry is set): 0, -1 open failed, -2 lock not obtained, -3 write failed.
int UPDTStatusFileWrite(const char *szPath, const char *szText, int fRetry);
// The progress record "%c:%d:      " in "/tmp/update.progress".
int UPDTProgressSet(char stage, int value);
// key="value" at the start of "/tmp/update.message".
int UPDTMessageSet(const char *szKey, const char *szValue);

// Appends "time<TAB>text" to the update log.
void UPDTLogWrite(const char *szText);
// Empties the update log when it has grown past 10000 bytes.
int UPDTLogRotate(void);

// Removes the files staged for the next boot from the target volume.
void UPDTRemoveUpgradeFiles(void);

int UPDTUmount(const char *szMountPoint);
int UPDTMountUbifsVolume(const char *szVolume, const char *szDir);
int UPDTMountRootPartition(const char *szDevPath);

// Runs a shell command line: 0 when it exited with status 0, else -1.
int UPDTExecute(const char *szCmd);
}
