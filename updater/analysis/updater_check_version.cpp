// The version rules between the installed system and a patch.
#include <cstdio>

#include "status/status_int.h"
#include "updt/analysis.h"
#include "updt/status.h"
#include "vlibc/log.h"

namespace {

// Releases up to these combined versions must first be upgraded to the
// next step release: their configuration cannot be migrated in one go.
constexpr int kLastBeforeKrm22 = 200;
constexpr int kLastBeforeKrm43 = 402;

} // namespace

int UPDTCheckVersion(const UPDT_SYS_VERSION *pSys, const UPDT_PATCH_VERSION *pPatch, int blNetworkInstall,
                     int blAllowEqual, int *piCode)
{
    if (!pSys || !pPatch || !piCode) {
        VLIBC_LOG("bad parameters");
        return -1;
    }
    if (pSys->major <= 1 || pPatch->major <= 1) {
        VLIBC_LOG("orgMajorVersion=%d, patch version: %d", pSys->major, pPatch->major);
        *piCode = UPDT_ANALYSIS_MAJOR;
        return -1;
    }
    if (!blNetworkInstall && pSys->combined <= kLastBeforeKrm43) {
        VLIBC_LOG("orgKRMVersion=%d", pSys->combined);
        updater::internal::ExtraMsgSet(pSys->combined <= kLastBeforeKrm22 ? "Please upgrade to KRM 2.2 first."
                                                                          : "Please upgrade to KRM 4.3 first.");
        *piCode = UPDT_ANALYSIS_TOO_OLD;
        return -1;
    }
    const bool newer = blAllowEqual ? pPatch->build >= pSys->build : pPatch->build > pSys->build;
    VLIBC_LOG("orgBuildNumber = %d, newBuildNumber=%d", pSys->build, pPatch->build);
    if (!newer) {
        *piCode = UPDT_ANALYSIS_BUILD;
        return -1;
    }
    char szLine[128];
    std::snprintf(szLine, sizeof(szLine), "Upgrade from version %d.%d.%d.%d to version %d.%d.%d.%d", pSys->major,
                  pSys->minor, pSys->buildphase, pSys->build, pPatch->major, pPatch->minor, pPatch->buildphase,
                  pPatch->build);
    UPDTLogWrite(szLine);
    return 0;
}
