// The UBI platform: the boot images are files of the volume "ubi0:patch"
// and raw copies in the MTD partitions the boot loader reads; the root is the
// volume "ubi0:rootfs". Its stage P and rollback, and its table of platform
// operations.
#include "install/install_int.h"
#include "run/run_int.h"
#include "ubi_int.h"
#include "updt/analysis.h"
#include "updt/boot.h"
#include "updt/boot_image.h"
#include "updt/status.h"
#include "updt/ubifs_volume.h"
#include "updt/updater.h"
#include "vlibc/log.h"

namespace updater::internal {
namespace {

// The saved images put back into the volume and the MTD partitions; once
// they are, and last (the restore syncs what it wrote), no run is in
// progress any more.
int RestoreSavedImages()
{
    const int result = VEXAUbifsVolumeRestorePatch();
    if (result == 0) {
        RunRecordRemove(BackupDir());
    }
    return result;
}

// The volume is held mounted only inside the stage and the rollback.
int Leave(int code)
{
    UPDTUmount(VEXA_BOOT_MOUNT_POINT);
    return code;
}

void SetUp()
{
    PartTableLoad(gX86PartTemplate, kX86PartTemplateRows);
}

int StagePatch(bool *pblRollback)
{
    *pblRollback = false;
    if (UPDTMountUbifsVolume(UPDT_UBIFS_PATCH_VOLUME, VEXA_BOOT_MOUNT_POINT) != 0) {
        VLIBC_LOG("Fail to mount [%s]", UPDT_UBIFS_PATCH_VOLUME);
        return UPDT_EXIT_VERIFY;
    }
    UPDTProgressSet(UPDT_STAGE_PATCH, 10);
    if (VEXABootInitPatch() != 0) {
        VLIBC_LOG("Fail to initialize patch info");
        return Leave(UPDT_EXIT_PATCH_INFO);
    }
    // A group update keeps its own copies too: the volume and the MTD
    // partitions are restored from them when the installation fails.
    UPDTProgressSet(UPDT_STAGE_PATCH, 30);
    if (VEXABootBackupPatch() != 0) {
        VLIBC_LOG("failed to backup images");
        return Leave(UPDT_EXIT_BACKUP);
    }
    UPDTProgressSet(UPDT_STAGE_PATCH, 40);
    if (UbifsVolumeInstallPatch() != 0) {
        VLIBC_LOG("failed to install images");
        RestoreSavedImages();
        return Leave(UPDT_EXIT_INSTALL);
    }
    UPDTProgressSet(UPDT_STAGE_PATCH, 60);
    if (!gRun.isGroupUpdate && VEXAUbifsVolumeVerifyPatch() != 0) {
        VLIBC_LOG("failed to verify images");
        *pblRollback = true;
        return Leave(UPDT_EXIT_VERIFY);
    }
    UPDTProgressSet(UPDT_STAGE_PATCH, 70);
    UPDTUmount(VEXA_BOOT_MOUNT_POINT);
    UPDTProgressSet(UPDT_STAGE_PATCH, 80);
    UPDTProgressSet(UPDT_STAGE_PATCH, 100);
    return UPDT_EXIT_OK;
}

// The install made the volume's new images lasting before they were
// verified.
void RemoveRunRecord()
{
    RunRecordRemove(BackupDir());
}

void RollBack()
{
    if (UPDTMountUbifsVolume(UPDT_UBIFS_PATCH_VOLUME, VEXA_BOOT_MOUNT_POINT) != 0) {
        VLIBC_LOG("Fail to mount [%s]", UPDT_UBIFS_PATCH_VOLUME);
        return;
    }
    if (RestoreSavedImages() != 0) {
        VLIBC_LOG("fail to rollback flash (restore)");
    }
    UPDTUmount(VEXA_BOOT_MOUNT_POINT);
}

int MountRootVolume()
{
    const int status = UPDTMountUbifsVolume(UPDT_UBIFS_ROOT_VOLUME, SZ_UPDT_TMP_ROOT);
    if (status != 0) {
        VLIBC_LOG("Fail to mount ubifs root on [%s]", SZ_UPDT_TMP_ROOT);
    }
    return status;
}

} // namespace

const PlatformOps gUbiPlatform = {
    .szName = "UBI",
    .SetUp = SetUp,
    .InstallBootImages = StagePatch,
    .RollBack = RollBack,
    .RemoveRunRecord = RemoveRunRecord,
    .Release = ReleaseNothing,
    .MountInstalledRoot = MountRootVolume,
    .rootOnSystemPartition = false,
};

} // namespace updater::internal
