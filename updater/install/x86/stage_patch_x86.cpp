// Stage P on an x86 appliance: the boot images into the boot partition.
#include "updt/boot.h"
#include "updt/boot_image.h"
#include "updt/normal_update.h"
#include "updt/stage_patch_ubi.h"
#include "updt/pause.h"
#include "updt/redboot.h"
#include "updt/status.h"
#include "updt/updater.h"
#include "vlibc/log.h"

namespace {

constexpr int kInstallRounds = 5;
// The partition is unmounted and mounted afresh before each read-back, so
// that the check reads the disk and not the page cache; the pause lets the
// device settle in between.
constexpr unsigned kPauseBeforeVerifySec = 5;

int InstallAndVerify(int *pblRollback)
{
    for (int round = 0; round < kInstallRounds; ++round) {
        if (VEXABootInstallPatch(gUpdtRun.isRepair) != 0) {
            VLIBC_LOG("failed to install images");
            if (!gUpdtRun.isGroupUpdate) {
                VEXABootRestorePatch();
            }
            VEXABootLock();
            return UPDT_EXIT_INSTALL;
        }
        UPDTProgressSet(UPDT_STAGE_PATCH, 60);
        if (gUpdtRun.isRepair) {
            return UPDT_EXIT_OK;
        }
        VEXABootLock();
        UPDTPause(kPauseBeforeVerifySec);
        if (VEXABootUnlock() != 0) {
            VLIBC_LOG("fail to unlock boot partition");
            // New, unverified images are on the partition: they must not
            // stay there as if they had been checked.
            *pblRollback = gUpdtRun.isGroupUpdate ? 0 : 1;
            return UPDT_EXIT_VERIFY;
        }
        if (VEXABootVerifyPatch() == 0) {
            return UPDT_EXIT_OK;
        }
        VLIBC_LOG("failed to verify images, retry %d", round);
        if (gUpdtRun.isGroupUpdate) {
            VEXABootLock();
            return UPDT_EXIT_VERIFY;
        }
    }
    VEXABootLock();
    *pblRollback = 1;
    return UPDT_EXIT_VERIFY;
}

} // namespace

int UPDTStagePatchX86(int *pblRollback)
{
    VLIBC_CHECK_ARG(((void *)0) != pblRollback, UPDT_EXIT_PATCH_INFO);
    *pblRollback = 0;
    if (VEXABootUnlock() != 0) {
        VLIBC_LOG("fail to unlock boot partition");
        return UPDT_EXIT_VERIFY;
    }
    UPDTProgressSet(UPDT_STAGE_PATCH, 10);
    if (VEXABootInitPatch() != 0) {
        VLIBC_LOG("fail to initialize patch info");
        VEXABootLock();
        return UPDT_EXIT_PATCH_INFO;
    }
    UPDTProgressSet(UPDT_STAGE_PATCH, 30);
    if (!gUpdtRun.isGroupUpdate && VEXABootBackupPatch() != 0) {
        VLIBC_LOG("failed to backup images");
        VEXABootLock();
        return UPDT_EXIT_BACKUP;
    }
    UPDTProgressSet(UPDT_STAGE_PATCH, 40);
    const int code = InstallAndVerify(pblRollback);
    if (code != UPDT_EXIT_OK) {
        return code;
    }
    UPDTProgressSet(UPDT_STAGE_PATCH, 70);
    VEXABootLock();
    UPDTProgressSet(UPDT_STAGE_PATCH, 80);
    UPDTProgressSet(UPDT_STAGE_PATCH, 100);
    return UPDT_EXIT_OK;
}

void UPDTRollBackBootImages(void)
{
    if (gUpdtRun.isGroupUpdate) {
        return;
    }
    if (gUpdtRun.isUsbBoot) {
        if (VEXABootUnlock() != 0) {
            VLIBC_LOG("fail to unlock boot partition");
        } else {
            VEXABootRestorePatch();
            VEXABootLock();
        }
    } else if (gUpdtRun.isUbifs) {
        UPDTRollBackUbi();
    } else {
        UPDTRedBootRollBack();
    }
    UPDTRemoveUpgradeFiles();
}
