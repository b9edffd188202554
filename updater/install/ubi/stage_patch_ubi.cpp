// Stage P on a UBI appliance: the boot images into the volume "ubi0:patch"
// and the MTD partitions the boot loader reads.
#include "updt/boot.h"
#include "updt/boot_image.h"
#include "updt/stage_patch_ubi.h"
#include "updt/status.h"
#include "updt/ubifs_volume.h"
#include "updt/updater.h"
#include "vlibc/log.h"

namespace {

// The volume is held mounted only inside the stage and the rollback.
int Leave(int code)
{
    UPDTUmount(VEXA_BOOT_MOUNT_POINT);
    return code;
}

} // namespace

int UPDTStagePatchUbi(int *pblRollback)
{
    VLIBC_CHECK_ARG(((void *)0) != pblRollback, UPDT_EXIT_PATCH_INFO);
    *pblRollback = 0;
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
    if (VEXAUbifsVolumeInstallPatch() != 0) {
        VLIBC_LOG("failed to install images");
        VEXAUbifsVolumeRestorePatch();
        return Leave(UPDT_EXIT_INSTALL);
    }
    UPDTProgressSet(UPDT_STAGE_PATCH, 60);
    if (!gUpdtRun.isGroupUpdate && VEXAUbifsVolumeVerifyPatch() != 0) {
        VLIBC_LOG("failed to verify images");
        *pblRollback = 1;
        return Leave(UPDT_EXIT_VERIFY);
    }
    UPDTProgressSet(UPDT_STAGE_PATCH, 70);
    UPDTUmount(VEXA_BOOT_MOUNT_POINT);
    UPDTProgressSet(UPDT_STAGE_PATCH, 80);
    UPDTProgressSet(UPDT_STAGE_PATCH, 100);
    return UPDT_EXIT_OK;
}

void UPDTRollBackUbi(void)
{
    if (UPDTMountUbifsVolume(UPDT_UBIFS_PATCH_VOLUME, VEXA_BOOT_MOUNT_POINT) != 0) {
        VLIBC_LOG("Fail to mount [%s]", UPDT_UBIFS_PATCH_VOLUME);
        return;
    }
    if (VEXAUbifsVolumeRestorePatch() != 0) {
        VLIBC_LOG("fail to rollback flash (restore)");
    }
    UPDTUmount(VEXA_BOOT_MOUNT_POINT);
}
