// Saves the installed images that the patch replaces, with the partition's
// checksum list, on the target volume.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "install/install_int.h"
#include "vlibc/log.h"
#include "vlibc/proc.h"

using namespace updater::internal;

namespace {

// Copies of an earlier run must not outlive this backup: a restore would
// otherwise bring back an image older than the one installed now.
void RemoveStaleCopies()
{
    for (int i = 0; i < gPartCount; ++i) {
        unlink(BackupPath(gPartTable[i].szFile).c_str());
    }
    unlink(BackupPath(VEXA_CHECKSUM_LIST).c_str());
}

// A partition whose images fail its own list holds a write that a run
// stopped midway (the list is installed after the images, and a finished
// installation is verified against it). Saving it now would replace the
// copies that run saved of the images before it with the half-written
// ones, and a rollback would restore those. Such copies are kept when they
// are whole: every image to be replaced, and a list they pass.
bool KeepInterruptedRunsCopies(const std::string &dir)
{
    for (int i = 0; i < gPartCount; ++i) {
        struct stat st;
        if (gPartTable[i].flag == 1 && lstat(BackupPath(gPartTable[i].szFile).c_str(), &st) != 0) {
            return false;
        }
    }
    if (VEXAChecksumVerify(dir.c_str()) != 0 || VEXAChecksumVerify(VEXA_BOOT_MOUNT_POINT) == 0) {
        return false;
    }
    VLIBC_LOG("the images of %s do not match its list: an earlier run was stopped while it wrote them, "
              "the copies it saved in %s are kept",
              VEXA_BOOT_MOUNT_POINT, dir.c_str());
    return true;
}

} // namespace

int VEXABootBackupPatch(void)
{
    const std::string dir = BackupDir();
    // The step runs /bin/mkdir -p itself, as the boot scripts do.
    if (VLIBCExec("/bin/mkdir", "-p", dir.c_str(), nullptr, nullptr) != 0) {
        VLIBC_LOG("fail to create %s.", dir.c_str());
        return -1;
    }
    if (KeepInterruptedRunsCopies(dir)) {
        return 0;
    }
    RemoveStaleCopies();

    for (int i = 0; i < gPartCount; ++i) {
        const UPDT_PART_ENTRY &row = gPartTable[i];
        if (row.flag != 1) {
            continue;
        }
        const std::string src = BootPath(row.szFile);
        if (RunCopyCommand(src, dir) != 0 && row.required) {
            VLIBC_LOG("fail to backup images. %s", CopyCommand(src, dir).c_str());
            return -1;
        }
    }

    // The list describes the images saved with it: a restore that put the
    // old images back under the new list would fail every later check.
    const std::string list = BootPath(VEXA_CHECKSUM_LIST);
    struct stat st;
    if (lstat(list.c_str(), &st) == 0 && RunCopyCommand(list, dir) != 0) {
        VLIBC_LOG("fail to backup images. %s", CopyCommand(list, dir).c_str());
        return -1;
    }
    return 0;
}
