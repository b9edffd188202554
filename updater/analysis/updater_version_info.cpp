// The VERSION readers: the installed system's identity and version, and the
// patch's version and extract sizes.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "analysis_int.h"
#include "updt/analysis.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

namespace {

// Value buffers, sized for the longest value each key may hold.
constexpr int kUniqueSize = UPDT_UNIQUE_SIZE;
// Sizes include the terminating zero, so a major or minor has at most 4 characters and a build
// number 8. That keeps the results within an int: at most 9999 * 100 + 99 = 999999 for the
// combined version.
constexpr int kMajorSize = 5;
constexpr int kMinorSize = 5;
constexpr int kBuildphaseSize = 17;
constexpr int kBuildSize = 9;
constexpr int kSizeKeySize = 128;

// A file name that does not fit its buffer would name another file: it
// counts as unreadable.
bool JoinPath(char *szPath, std::size_t cbPath, const char *szDir, const char *szName)
{
    // snprintf returns the length the whole path needs, without the zero, so a result equal to
    // cbPath is already cut: a buffer of 128 holds 127 characters. The cut path stays in szPath,
    // where the callers' log lines print it.
    const int n = std::snprintf(szPath, cbPath, "%s/%s", szDir, szName);
    return n >= 0 && static_cast<std::size_t>(n) < cbPath;
}

// Succeeds only on a positive result from the reader. The buffer is emptied first so that it is a
// valid string even if the read stores nothing.
bool ReadKey(const char *szFile, const char *szKey, char *szValue, int cbValue)
{
    szValue[0] = '\0';
    return VLIBCFileGetKeyValue(szFile, szKey, szValue, cbValue, 0) > 0;
}

// Parsing stops at the first character that cannot belong to the number: "12-3" gives 12, and
// "abc" gives 0.
int ToInt(const char *szValue)
{
    return static_cast<int>(std::strtol(szValue, nullptr, 10));
}

// What the patch file must be before any key is read: a non-empty regular
// file that its owner may read.
bool IsUsableVersionFile(const char *szPath)
{
    struct stat st;
    // Looks at the owner's read bit, not at whether this process may open the file. stat follows
    // links, so a link to a regular file passes.
    return stat(szPath, &st) == 0 && st.st_size != 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IRUSR) != 0;
}

} // namespace

// Returns 0, or -1 with the reason in *piCode, which is left alone on a null argument. pSys is
// filled once every key has been read but before the last check, so its values count only when the
// result is 0.
int UPDTGetSysVersionInfo(const char *szRoot, UPDT_SYS_VERSION *pSys, int *piCode)
{
    if (!szRoot || !pSys || !piCode) {
        VLIBC_LOG("bad parameters");
        return -1;
    }
    char szPath[128];
    char szUnique[kUniqueSize];
    // Asks for a result above 1, where ReadKey takes anything above 0. The path is tested first so
    // that a cut one is not read.
    if (!JoinPath(szPath, sizeof(szPath), szRoot, SZF_UPDT_SYS_INFO) ||
        VLIBCFileGetKeyValue(szPath, "unique", szUnique, sizeof(szUnique), 0) <= 1) {
        VLIBC_LOG("fail to read company in %s", szPath);
        *piCode = UPDT_ANALYSIS_SYS_UNIQUE;
        return -1;
    }

    char szMajor[kMajorSize];
    char szMinor[kMinorSize];
    char szBuildphase[kBuildphaseSize];
    char szBuild[kBuildSize];
    const bool pathOk = JoinPath(szPath, sizeof(szPath), szRoot, SZF_UPDT_SYS_VERSION);
    if (!pathOk || !ReadKey(szPath, "majorversion", szMajor, sizeof(szMajor))) {
        VLIBC_LOG("fail to read major version in %s", szPath);
        *piCode = UPDT_ANALYSIS_SYS_VERSION;
        return -1;
    }
    if (!ReadKey(szPath, "minorversion", szMinor, sizeof(szMinor))) {
        VLIBC_LOG("fail to read minor version in %s", szPath);
        *piCode = UPDT_ANALYSIS_SYS_VERSION;
        return -1;
    }
    if (!ReadKey(szPath, "buildphase", szBuildphase, sizeof(szBuildphase))) {
        VLIBC_LOG("fail to read buildphase in %s", szPath);
        *piCode = UPDT_ANALYSIS_SYS_VERSION;
        return -1;
    }
    if (!ReadKey(szPath, "buildnumber", szBuild, sizeof(szBuild))) {
        VLIBC_LOG("fail to read buildnumber in %s", szPath);
        *piCode = UPDT_ANALYSIS_SYS_VERSION;
        return -1;
    }

    pSys->major = ToInt(szMajor);
    pSys->minor = ToInt(szMinor);
    // Version 7.2 gives 702.
    pSys->combined = updater::internal::CombinedVersion(pSys->major, pSys->minor);
    pSys->build = ToInt(szBuild);
    pSys->buildphase = ToInt(szBuildphase);
    std::snprintf(pSys->szUnique, sizeof(pSys->szUnique), "%s", szUnique);
    // A combined value up to 99 means a major below 1, as 1.0 already gives 100. A build of 0 also
    // catches text without a number; the build phase has no such check.
    if (pSys->build == 0 || pSys->combined <= 99) {
        VLIBC_LOG("bad buildnumber or version of system in [%s]: %s, %s, %s", szRoot, szBuild, szMajor, szMinor);
        *piCode = UPDT_ANALYSIS_SYS_VERSION;
        return -1;
    }
    return 0;
}

// Unlike in the system reader, the sizes go straight into pPatch as they are read, ahead of the
// version fields. A failure at the third size leaves the first two set, so the caller must use
// pPatch only on 0.
int UPDTGetPatchVersionInfo(const char *szDir, UPDT_PATCH_VERSION *pPatch, int *piCode)
{
    if (!szDir || !pPatch || !piCode) {
        VLIBC_LOG("bad parameters");
        return -1;
    }
    char szPath[512];
    if (!JoinPath(szPath, sizeof(szPath), szDir, "VERSION") || !IsUsableVersionFile(szPath)) {
        VLIBC_LOG("the file [%s]", szPath);
        *piCode = UPDT_ANALYSIS_PATCH_VERSION;
        return -1;
    }

    char szUnique[kUniqueSize];
    if (!ReadKey(szPath, "unique", szUnique, sizeof(szUnique))) {
        *piCode = UPDT_ANALYSIS_PATCH_UNIQUE;
        return -1;
    }

    char szMajor[kMajorSize];
    char szMinor[kMinorSize];
    char szBuildphase[kBuildphaseSize];
    char szBuild[kBuildSize];
    // The buffer size travels beside the pointer because sizeof on a char pointer would give the
    // pointer's own size.
    const struct {
        const char *key;
        char *value;
        int cbValue;
        const char *failure;
    } versionKeys[] = {
        {"majorversion", szMajor, kMajorSize, "Fail to read new major version"},
        {"minorversion", szMinor, kMinorSize, "Fail to read new minor version"},
        {"buildphase", szBuildphase, kBuildphaseSize, "Fail to read new build phase"},
        {"buildnumber", szBuild, kBuildSize, "Fail to read new build number"},
    };
    for (const auto &k : versionKeys) {
        if (!ReadKey(szPath, k.key, k.value, k.cbValue)) {
            VLIBC_LOG("%s", k.failure);
            *piCode = UPDT_ANALYSIS_PATCH_VERSION;
            return -1;
        }
    }

    // Each entry points at a field of the caller's struct, and the loop stores through it. The
    // fields are 64 bits wide, hence strtoll rather than ToInt.
    const struct {
        const char *key;
        int64_t *size;
        const char *failure;
    } sizeKeys[] = {
        {"extractsize", &pPatch->extractsize, "Fail to get patch size"},
        {"packageextractsize", &pPatch->packageextractsize, "Fail to get package size"},
        {"indexdbextractsize", &pPatch->indexdbextractsize, "Fail to get indexdb size"},
        {"vexahdpackimgextractsize", &pPatch->vexahdpackimgextractsize, "Fail to get vexahdpack size"},
    };
    for (const auto &k : sizeKeys) {
        char szSize[kSizeKeySize];
        if (!ReadKey(szPath, k.key, szSize, sizeof(szSize))) {
            VLIBC_LOG("%s", k.failure);
            *piCode = UPDT_ANALYSIS_PATCH_VERSION;
            return -1;
        }
        *k.size = std::strtoll(szSize, nullptr, 10);
    }

    pPatch->major = ToInt(szMajor);
    pPatch->minor = ToInt(szMinor);
    pPatch->buildphase = ToInt(szBuildphase);
    pPatch->build = ToInt(szBuild);
    pPatch->combined = updater::internal::CombinedVersion(pPatch->major, pPatch->minor);
    std::snprintf(pPatch->szUnique, sizeof(pPatch->szUnique), "%s", szUnique);
    // The same limits as for the installed system: 1.0 with a nonzero build passes, 0.99 does not.
    if (pPatch->build == 0 || pPatch->combined <= 99) {
        VLIBC_LOG("bad buildnumber or version of patch in [%s]: %s, %s, %s", szDir, szBuild, szMajor, szMinor);
        *piCode = UPDT_ANALYSIS_PATCH_VERSION;
        return -1;
    }
    return 0;
}
