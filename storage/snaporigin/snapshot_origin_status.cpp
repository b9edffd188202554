// The snapshot-origin layer's status, its stage set-up and what it can do.
#include "snaporigin_int.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

// Answers for the layer with almost no work of its own: the status is alive whatever the input,
// and the configuration hooks find, return and free nothing. Init acts only in stages 1 and 2,
// where it calls VEXASpaceSnapOriginModuleInit. CanDo accepts volumes only.
int SnapshotOrigin_Status(const VSPACE_STATUS_INPUT *, int *pAlive)
{
    if (pAlive) {
        *pAlive = 1;
    }
    return 0;
}

int SnapshotOrigin_Init(int stage)
{
    if (stage != 1 && stage != 2) {
        return 0;
    }
    // Running in both stages is harmless: once the marker file exists, the call returns 0 without
    // looking for nodes.
    if (VEXASpaceSnapOriginModuleInit() < 0) {
        VLIBC_LOG("Failed to init snapshot origin, " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

int SnapshotOrigin_CanDo(const VSPACE_CANDO_INPUT *pInput)
{
    if (!pInput) {
        VLIBC_LOG("bad parameters");
        return 0;
    }
    return pInput->spaceType == SPACE_TYPE_VOLUME ? 1 : 0;
}

int SnapshotOrigin_IsSupport(void)
{
    // Both keys must match; any result other than 1 from either check counts as unsupported.
    return VLIBCFileCheckKeyValue(vlibc::kPlatformDefaults, "supportsnapshot", "yes", 0) == 1 &&
                   VLIBCFileCheckKeyValue(vlibc::kSystemSettings, "enable_snapshot_origin", "yes", 0) == 1
               ? 1
               : 0;
}

int SnapshotOrigin_ConfSearch(const VSPACE_CONFSEARCH_INPUT *, void **)
{
    return 0;
}

void *SnapshotOrigin_ConfigGet(void)
{
    return nullptr;
}

void SnapshotOrigin_ConfigFree(void *) {}
