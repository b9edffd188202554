// Mounting the installed root partition and the UBI volumes, and
// unmounting them again.
//
// Device paths, volumes and mount points come from the command line and the
// configuration, so the commands run with an argument vector, never through
// a shell.
#include <sys/stat.h>

#include <cstring>

#include "updt/status.h"
#include "vexa/fs.h"
#include "vlibc/log.h"
#include "vlibc/proc.h"

namespace {

// "mkdir -p" failed only when the folder is still not there: the answer
// comes from the folder itself, not from a stale errno.
bool IsDirectory(const char *szDir)
{
    struct stat st;
    return stat(szDir, &st) == 0 && S_ISDIR(st.st_mode);
}

int MakeDir(const char *szDir)
{
    // The step runs /bin/mkdir -p itself, as the boot scripts do.
    const int status = VLIBCExec("/bin/mkdir", "-p", szDir, nullptr, nullptr);
    if (status != 0 && IsDirectory(szDir)) {
        return 0;
    }
    return status;
}

// 1 when dir is a mount point of exactly that device.
bool MountedFrom(const char *szDir, const char *szDevice)
{
    FS_INFO *pInfo = nullptr;
    const bool mounted = FSInfoGet(szDir, &pInfo) == 1 && pInfo && std::strcmp(pInfo->device, szDevice) == 0;
    FSInfoFree(pInfo);
    return mounted;
}

} // namespace

int UPDTUmount(const char *szMountPoint)
{
    if (!szMountPoint) {
        return -1;
    }
    return VLIBCExec("/bin/umount", "-f", szMountPoint, nullptr, nullptr);
}

int UPDTMountUbifsVolume(const char *szVolume, const char *szDir)
{
    if (!szVolume || !szDir) {
        return -1;
    }
    int status = MakeDir(szDir);
    if (status != 0) {
        VLIBC_LOG("Fail to make directory [%s]", szDir);
        return status;
    }
    if (MountedFrom(szDir, szVolume)) {
        VLIBC_LOG("Ubifs root [%s] is already mounted on [%s]", szVolume, szDir);
        return 0;
    }
    status = VLIBCExec("/bin/mount", "-t", "ubifs", szVolume, szDir);
    if (status != 0) {
        VLIBC_LOG("Fail to mount ubifs volume [%s] on [%s]", szVolume, szDir);
        return status;
    }
    return 0;
}

int UPDTMountRootPartition(const char *szDevPath)
{
    static const char kRoot[] = "/tmpRoot";
    if (!szDevPath) {
        return -1;
    }
    int status = MakeDir(kRoot);
    if (status != 0) {
        VLIBC_LOG("fail to make directory :%s", kRoot);
        return status;
    }
    if (MountedFrom(kRoot, szDevPath)) {
        VLIBC_LOG("already mounted. dev=%s, path=%s", szDevPath, kRoot);
        return 0;
    }
    status = VLIBCExec("/bin/mount", szDevPath, kRoot, nullptr, nullptr);
    if (status != 0) {
        VLIBC_LOG("mount root partition failed. devPath=%s, path=%s", szDevPath, kRoot);
        return status;
    }
    return 0;
}
