// The boot lock: one System V semaphore that every program of the appliance
// takes before it mounts the boot partition, and on USB-boot appliances the
// kernel's count of boot-partition users beside it.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "updt/boot.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace {

// The process that holds the semaphore (a forked child does not: its
// undo record is its own). A release by a process that does not hold it
// would raise the value above 1 and let two programs mount the partition at
// once.
pid_t gBootLockHolder = 0;

bool Held()
{
    return gBootLockHolder != 0 && gBootLockHolder == getpid();
}

int SemOp(int semId, short delta)
{
    sembuf op{};
    op.sem_num = 0;
    op.sem_op = delta;
    op.sem_flg = SEM_UNDO;
    int rc;
    do {
        rc = semop(semId, &op, 1);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

// Writes "1" (raise) or "0" (lower) to the install flag: 0, or -1 logged.
int InstallFlagWrite(const char *func, const char *value, const char *failText)
{
    const vlibc::UniqueFd fd(open(SZF_SYS_INSTALL_FLAG, O_RDWR | O_CLOEXEC));
    if (!fd) {
        VLIBC_LOG_FN_AS(func, "failed to open %s", SZF_SYS_INSTALL_FLAG);
        return -1;
    }
    if (write(fd.get(), value, 1) != 1) {
        VLIBC_LOG_FN_AS(func, "failed to %s refcnt on %s", failText, SZF_SYS_INSTALL_FLAG);
        return -1;
    }
    return 0;
}

// Root mounts on this folder of a world-writable /tmp: anything but a real
// folder of root's (a link planted by another user, say) is refused.
bool MountPointIsSafe(const char *path)
{
    struct stat st;
    return lstat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0;
}

// Whether the partition is mounted on the mount point already. Only a
// holder of the lock mounts it there, and this process holds the lock now:
// such a mount is what a holder left that died before it could unmount
// (SEM_UNDO gave its lock back, nothing gives the mount back). It is taken
// over; a mount of the partition elsewhere still refuses the lock.
bool MountedHere(const char *szDevPath)
{
    struct stat dev, dir;
    if (stat(szDevPath, &dev) != 0 || !S_ISBLK(dev.st_mode) || stat(VEXA_BOOT_MOUNT_POINT, &dir) != 0 ||
        dir.st_dev != dev.st_rdev) {
        return false;
    }
    VLIBC_LOG_FN("%s is still mounted on %s, taken over", szDevPath, VEXA_BOOT_MOUNT_POINT);
    return true;
}

int Take(const char *szDevPath)
{
    int semId = -1;
    if (!VEXABootSemGet(&semId)) {
        VLIBC_LOG_TEXT("VEXABootSemGet fail\n");
        VLIBC_LOG_TEXT("Wait fail");
        return -1;
    }
    if (SemOp(semId, -1) < 0) {
        VLIBC_LOG_TEXT("semop fail semid %d errno %d\n", semId, errno);
        VLIBC_LOG_TEXT("Wait fail");
        return -1;
    }
    gBootLockHolder = getpid();

    if (VEXAManutilIsUsbBoot() && InstallFlagWrite("VEXABootLockSet", "1", "inc") < 0) {
        Signal();
        return -1;
    }

    if (mkdir(VEXA_BOOT_MOUNT_POINT, 0777) < 0 && errno != EEXIST) {
        VLIBC_LOG_FN("failed to mkdir.");
        VEXABootRelease();
        return -1;
    }
    if (!MountPointIsSafe(VEXA_BOOT_MOUNT_POINT)) {
        VLIBC_LOG_FN("%s is not a folder owned by root", VEXA_BOOT_MOUNT_POINT);
        VEXABootRelease();
        return -1;
    }

    for (const char *fsType : {"ext2", "vfat"}) {
        if (mount(szDevPath, VEXA_BOOT_MOUNT_POINT, fsType, MS_SILENT, nullptr) == 0) {
            return 0;
        }
        if (errno == EBUSY) {
            // The lock was free, yet the partition is mounted here: a run
            // killed while it held both left this mount (SEM_UNDO gave the
            // lock back, nothing unmounts). It is taken over as this
            // holder's own, so that the next run can finish the update.
            if (MountedHere(szDevPath)) {
                return 0;
            }
            VEXABootRelease();
            return -1;
        }
    }
    VLIBC_LOG_FN("failed to mount boot device %s %s (errno:%d)", szDevPath, VEXA_BOOT_MOUNT_POINT, errno);
    VEXABootRelease();
    return -1;
}

} // namespace

int VEXABootSemGet(int *piSemId)
{
    if (piSemId == nullptr) {
        return 0;
    }
    int semId = semget(VEXA_BOOT_SEM_KEY, 1, IPC_CREAT | IPC_EXCL | 0666);
    if (semId >= 0) {
        if (semctl(semId, 0, SETVAL, 1) < 0) {
            return 0;
        }
    } else {
        semId = semget(VEXA_BOOT_SEM_KEY, 1, 0666);
        if (semId < 0) {
            return 0;
        }
    }
    *piSemId = semId;
    return 1;
}

int Signal(void)
{
    if (!Held()) {
        return 0;
    }
    int semId = -1;
    if (!VEXABootSemGet(&semId)) {
        VLIBC_LOG_TEXT("VEXABootSemGet fail\n");
        return 0;
    }
    if (SemOp(semId, 1) < 0) {
        VLIBC_LOG_TEXT("semop fail semid %d errno %d\n", semId, errno);
        return 0;
    }
    gBootLockHolder = 0;
    return 1;
}

int VEXABootRelease(void)
{
    int result = 1;
    if (VEXAManutilIsUsbBoot() && InstallFlagWrite(__func__, "0", "dec") < 0) {
        result = 0;
    }
    if (!Signal()) {
        VLIBC_LOG_TEXT("Signal fail");
    }
    return result;
}

int VEXABootLockSet(const char *szDevPath, int op)
{
    char szDev[VEXA_BOOT_PATH_SIZE];
    const int n = std::snprintf(szDev, sizeof(szDev), "%s", szDevPath ? szDevPath : VEXA_BOOT_DEVICE);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof(szDev)) {
        VLIBC_LOG_FN("parameter error");
        return -1;
    }
    if (op == 1) {
        return Take(szDev);
    }
    // Nothing of this process is mounted unless it holds the lock; the
    // partition may be another program's now.
    if (!Held()) {
        return 0;
    }
    umount(VEXA_BOOT_MOUNT_POINT);
    VEXABootRelease();
    return 0;
}

int VEXABootUnlock(void)
{
    return VEXABootLockSet(nullptr, 1);
}

int VEXABootLock(void)
{
    return VEXABootLockSet(nullptr, 0);
}
