// Stage A of a normal update: may this patch be installed here at all?
#include <strings.h>

#include <cstring>

#include "install/install_int.h"
#include "run/run_int.h"
#include "status/status_int.h"
#include "updt/analysis.h"
#include "updt/status.h"
#include "vlibc/log.h"

using namespace updater::internal;

namespace {

// A network install also checks the system on the disk, which is not the
// one running.
int CheckInstalledRoot(const UPDT_PATCH_VERSION *pPatch)
{
    if (gRun.platform->MountInstalledRoot() != 0) {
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
    // The installed root is unmounted on every way out once it is to be
    // checked, mounted or not.
    const bool checkDisk = blNetworkInstall && gRun.platform->rootOnSystemPartition;
    const TmpRootUnmount unmountOnReturn(checkDisk);

    std::memset(pPatch, 0, sizeof(*pPatch));
    int code = 0;
    if (UPDTGetPatchVersionInfo(gRun.szUpdateDir, pPatch, &code) != 0) {
        return code;
    }
    if (UPDTCheckSysPartitionSize(pPatch->extractsize) != 1) {
        ExtraMsgSet("System volume is insufficient to extract upgrade patch, please backup all files and "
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
