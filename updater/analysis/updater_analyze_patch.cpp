// Stage A of a normal update: may this patch be installed here at all?
#include <strings.h>

#include <cstring>

#include "analysis_int.h"
#include "updt/analysis.h"
#include "updt/status.h"
#include "updt/updater.h"
#include "vexa/disk.h"
#include "vlibc/log.h"

namespace {

// Unmounts the installed root on every way out once it was asked for.
class TmpRootGuard {
public:
    TmpRootGuard() = default;
    ~TmpRootGuard()
    {
        if (active_) {
            UPDTUmount(SZ_UPDT_TMP_ROOT);
        }
    }
    TmpRootGuard(const TmpRootGuard &) = delete;
    TmpRootGuard &operator=(const TmpRootGuard &) = delete;
    void Arm() { active_ = true; }

private:
    bool active_ = false;
};

// A network install also checks the system on the disk, which is not the
// one running.
int CheckInstalledRoot(const UPDT_PATCH_VERSION *pPatch)
{
    char szDevPath[32];
    if (VEXADiskSysDevicePathGet(szDevPath, sizeof(szDevPath)) != 0 || UPDTMountRootPartition(szDevPath) != 0) {
        VLIBC_LOG("fail to mount root partition at %s", SZ_UPDT_TMP_ROOT);
        return UPDT_ANALYSIS_MOUNT_ROOT;
    }
    UPDT_SYS_VERSION disk;
    std::memset(&disk, 0, sizeof(disk));
    int code = 0;
    if (UPDTGetSysVersionInfo(SZ_UPDT_TMP_ROOT, &disk, &code) != 0) {
        return UPDT_ANALYSIS_OK;
    }
    if (UPDTCheckVersion(&disk, pPatch, 1, 1, &code) != 0) {
        return code;
    }
    return UPDT_ANALYSIS_OK;
}

} // namespace

int UPDTAnalyzePatch(int blNetworkInstall, UPDT_PATCH_VERSION *pPatch)
{
    if (!pPatch) {
        VLIBC_LOG("bad parameters");
        return UPDT_ANALYSIS_PATCH_VERSION;
    }
    const bool checkDisk = blNetworkInstall && !gUpdtRun.isUbifs;
    TmpRootGuard tmpRoot;
    if (checkDisk) {
        tmpRoot.Arm();
    }

    std::memset(pPatch, 0, sizeof(*pPatch));
    int code = 0;
    if (UPDTGetPatchVersionInfo(gUpdtRun.szUpdateDir, pPatch, &code) != 0) {
        return code;
    }
    if (UPDTCheckSysPartitionSize(pPatch->extractsize) != 1) {
        UpdtExtraMsgSet("System volume is insufficient to extract upgrade patch, please backup all files and "
                        "restore to factory default.");
        return UPDT_ANALYSIS_NO_ROOM;
    }
    UPDT_SYS_VERSION sys;
    std::memset(&sys, 0, sizeof(sys));
    if (UPDTGetSysVersionInfo("/", &sys, &code) != 0) {
        return code;
    }
    if (UPDTCheckVersion(&sys, pPatch, blNetworkInstall, 0, &code) != 0) {
        return code;
    }
    if (strncasecmp(sys.szUnique, pPatch->szUnique, UPDT_UNIQUE_SIZE - 1) != 0) {
        VLIBC_LOG("Org Unique = [%s], New Unique=[%s]", sys.szUnique, pPatch->szUnique);
        return UPDT_ANALYSIS_MODEL;
    }
    if (CheckPackageSize(pPatch->packageextractsize) != 0) {
        return UPDT_ANALYSIS_NO_ROOM;
    }
    if (checkDisk) {
        return CheckInstalledRoot(pPatch);
    }
    return UPDT_ANALYSIS_OK;
}
