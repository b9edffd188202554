// The x86 platform: the boot images are files of the boot partition, taken
// and mounted through the boot lock. Its stage P and rollback, and its table
// of platform operations.
#include "install/install_int.h"
#include "run/run_int.h"
#include "updt/boot.h"
#include "updt/boot_image.h"
#include "updt/status.h"
#include "updt/updater.h"
#include "vlibc/log.h"
#include "vlibc/pause.h"

namespace updater::internal {
namespace {

constexpr int kInstallRounds = 5;
// The partition is unmounted and mounted afresh before each read-back, so
// that the check reads the disk and not the page cache; the pause lets the
// device settle in between.
constexpr std::chrono::seconds kPauseBeforeVerify{5};

// The boot lock with the mount of the boot partition, held by one stage or
// rollback and given back on every return. The names of the two calls read
// backwards: VEXABootUnlock takes the lock and mounts the partition,
// VEXABootLock unmounts it and releases the lock.
class BootPartitionHold {
public:
    BootPartitionHold() = default;
    ~BootPartitionHold() { Release(); }
    BootPartitionHold(const BootPartitionHold &) = delete;
    BootPartitionHold &operator=(const BootPartitionHold &) = delete;

    // Takes the lock and mounts the partition: true when both are held. A
    // failed take leaves nothing held.
    bool Take()
    {
        held_ = VEXABootUnlock() == 0;
        return held_;
    }
    // Unmounts the partition and releases the lock, when held.
    void Release()
    {
        if (held_) {
            VEXABootLock();
            held_ = false;
        }
    }
    // Gives both up, pauses and takes them again, so that what follows
    // reads a fresh mount: true when held again.
    bool Remount(std::chrono::seconds pause)
    {
        Release();
        vlibc::Pause(pause);
        return Take();
    }

private:
    bool held_ = false;
};

// The saved images put back; once they are, and last on the partition (the
// restore syncs what it wrote), no run is in progress any more.
void RestoreSavedImages()
{
    if (VEXABootRestorePatch() == 0) {
        RunRecordRemove(BackupDir());
    }
}

int InstallAndVerify(BootPartitionHold &hold, bool *pblRollback)
{
    for (int round = 0; round < kInstallRounds; ++round) {
        if (VEXABootInstallPatch(gRun.isRepair) != 0) {
            VLIBC_LOG("failed to install images");
            if (!gRun.isGroupUpdate) {
                RestoreSavedImages();
            }
            return UPDT_EXIT_INSTALL;
        }
        UPDTProgressSet(UPDT_STAGE_PATCH, 60);
        if (gRun.isRepair) {
            return UPDT_EXIT_OK;
        }
        if (!hold.Remount(kPauseBeforeVerify)) {
            VLIBC_LOG("fail to unlock boot partition");
            // New, unverified images are on the partition: they must not
            // stay there as if they had been checked.
            *pblRollback = !gRun.isGroupUpdate;
            return UPDT_EXIT_VERIFY;
        }
        if (VEXABootVerifyPatch() == 0) {
            return UPDT_EXIT_OK;
        }
        VLIBC_LOG("failed to verify images, retry %d", round);
        if (gRun.isGroupUpdate) {
            return UPDT_EXIT_VERIFY;
        }
    }
    *pblRollback = true;
    return UPDT_EXIT_VERIFY;
}

void SetUp()
{
    PartTableLoad(gX86PartTemplate, kX86PartTemplateRows);
    VLIBC_LOG("This is X86 platform");
    VLIBC_LOG("The VexaBoot partitions exist.");
}

int StagePatch(bool *pblRollback)
{
    *pblRollback = false;
    BootPartitionHold hold;
    if (!hold.Take()) {
        VLIBC_LOG("fail to unlock boot partition");
        return UPDT_EXIT_VERIFY;
    }
    UPDTProgressSet(UPDT_STAGE_PATCH, 10);
    if (VEXABootInitPatch() != 0) {
        VLIBC_LOG("fail to initialize patch info");
        return UPDT_EXIT_PATCH_INFO;
    }
    UPDTProgressSet(UPDT_STAGE_PATCH, 30);
    if (!gRun.isGroupUpdate && VEXABootBackupPatch() != 0) {
        VLIBC_LOG("failed to backup images");
        return UPDT_EXIT_BACKUP;
    }
    UPDTProgressSet(UPDT_STAGE_PATCH, 40);
    const int code = InstallAndVerify(hold, pblRollback);
    if (code != UPDT_EXIT_OK) {
        return code;
    }
    UPDTProgressSet(UPDT_STAGE_PATCH, 70);
    hold.Release();
    UPDTProgressSet(UPDT_STAGE_PATCH, 80);
    UPDTProgressSet(UPDT_STAGE_PATCH, 100);
    return UPDT_EXIT_OK;
}

// The install synced the new images before they were verified.
void RemoveRunRecord()
{
    RunRecordRemove(BackupDir());
}

void RollBack()
{
    BootPartitionHold hold;
    if (!hold.Take()) {
        VLIBC_LOG("fail to unlock boot partition");
        return;
    }
    RestoreSavedImages();
}

} // namespace

const PlatformOps gX86Platform = {
    .szName = "x86",
    .SetUp = SetUp,
    .InstallBootImages = StagePatch,
    .RollBack = RollBack,
    .RemoveRunRecord = RemoveRunRecord,
    .Release = ReleaseNothing,
    .MountInstalledRoot = MountRootPartition,
    .rootOnSystemPartition = true,
};

} // namespace updater::internal
