// Patch analysis: the patch's and the installed system's VERSION files, the
// version rules, and the room on the system partition and the volumes.
#pragma once

#include <stdint.h>

#include "vlibc/conf.h"

// Analysis results; each becomes the run's exit code.
enum : int {
    UPDT_ANALYSIS_OK = 0,
    UPDT_ANALYSIS_MOUNT_ROOT = 5,    // the installed root partition cannot be mounted
    UPDT_ANALYSIS_SYS_VERSION = 6,   // an installed version key unreadable or unusable
    UPDT_ANALYSIS_PATCH_VERSION = 7, // the patch's VERSION file or one of its keys unusable
    UPDT_ANALYSIS_SYS_UNIQUE = 8,    // the installed "unique" unreadable
    UPDT_ANALYSIS_PATCH_UNIQUE = 9,  // the patch's "unique" unreadable
    UPDT_ANALYSIS_BUILD = 10,        // the patch's build is not newer
    UPDT_ANALYSIS_MODEL = 12,        // the patch is for another model
    UPDT_ANALYSIS_MAJOR = 13,        // a major version of 1 or less
    UPDT_ANALYSIS_NO_ROOM = 16,      // the system partition or the volumes lack room
    UPDT_ANALYSIS_TOO_OLD = 20,      // the installed release must be upgraded in steps
};

enum : int {
    UPDT_UNIQUE_SIZE = 33,
    // Extra room the system partition keeps beside the extracted patch, KB.
    UPDT_SYS_PARTITION_RESERVE_KB = 10240,
};

inline constexpr const char *SZF_UPDT_SYS_VERSION = "/etc.defaults/VERSION";
inline constexpr const char *SZF_UPDT_SYS_INFO = vlibc::kPlatformDefaults;
inline constexpr const char *SZ_UPDT_TMP_ROOT = "/tmpRoot";

// The installed system.
typedef struct _tag_UPDT_SYS_VERSION {
    char szUnique[UPDT_UNIQUE_SIZE];
    int32_t major;
    int32_t minor;
    int32_t combined; // major x 100 + (minor mod 100)
    int32_t build;
    int32_t buildphase;
} UPDT_SYS_VERSION;

// The patch. Sizes are KB.
typedef struct _tag_UPDT_PATCH_VERSION {
    char szUnique[UPDT_UNIQUE_SIZE];
    int32_t major;
    int32_t minor;
    int32_t buildphase;
    int32_t build;
    int32_t combined;
    int64_t extractsize;
    int64_t packageextractsize;
    int64_t indexdbextractsize;
    int64_t vexahdpackimgextractsize;
} UPDT_PATCH_VERSION;

extern "C" {

// Stage A of a normal update on the patch of the update directory: 0, or an
// analysis code.
int UPDTAnalyzePatch(int blNetworkInstall, UPDT_PATCH_VERSION *pPatch);

// The version of the system installed under szRoot: 0; -1 with the code.
int UPDTGetSysVersionInfo(const char *szRoot, UPDT_SYS_VERSION *pSys, int *piCode);
// The version of the patch in szDir: 0; -1 with the code.
int UPDTGetPatchVersionInfo(const char *szDir, UPDT_PATCH_VERSION *pPatch, int *piCode);
// The version rules: 0 when the patch may replace the system; -1 with the code.
int UPDTCheckVersion(const UPDT_SYS_VERSION *pSys, const UPDT_PATCH_VERSION *pPatch, int blNetworkInstall,
                     int blAllowEqual, int *piCode);

// 1 when the system partition holds llKb more KB and the reserve; 0.
int UPDTCheckSysPartitionSize(int64_t llKb);
// 1 when a partition 1 of ullSectors may be grown on this disk; 0.
int UPDTIsSysPartitionResizeable(uint64_t ullSectors);
// 0 when an internal read-write volume has room for the packages; -1.
int CheckPackageSize(int64_t llKb);

// Compares dotted version texts: 1 when a is later, -1 when b is, 0.
int UPDTVersionStrCompare(const char *szA, const char *szB);
}
