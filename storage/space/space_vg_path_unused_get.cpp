// Free VG paths: "/dev/vg<n>" that neither the system nor a space uses.
#include <glob.h>
#include <unistd.h>

#include <string>

#include "space_int.h"

namespace {

// Device-mapper nodes of the VG remain while its LVs are still mapped,
// after its own node is gone.
bool DmNodesExist(const char *szVgPath)
{
    const std::string pattern = std::string("/dev/mapper/") + (szVgPath + 5) + "-*";
    glob_t found{};
    const int rc = glob(pattern.c_str(), GLOB_NOSORT, nullptr, &found);
    const bool any = rc == 0 && found.gl_pathc > 0;
    globfree(&found);
    return any;
}

} // namespace

int VEXASpaceVgPathUnusedGet(int first, int count, VLIBC_SZ_LIST **ppList)
{
    if (!ppList || !*ppList) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (count <= 0) {
        return 0;
    }
    // Spaces that cannot be listed take no name.
    SPACE_INFO *pSpaces = nullptr;
    if (VEXASpaceInfoEnumByType(SPACE_TYPE_VOLUME | SPACE_TYPE_LUN | SPACE_TYPE_POOL, &pSpaces) < 0) {
        VLIBC_LOG("Failed to enum pool info");
        pSpaces = nullptr;
    }
    const vlibc::Owned<SPACE_INFO, VEXASpaceInfoListFree> spaces(pSpaces);
    const auto taken = [&](const char *szVgPath) {
        if (access(szVgPath, F_OK) == 0 || DmNodesExist(szVgPath)) {
            return true;
        }
        SPACE_FILTER byPath{};
        byPath.szPath = szVgPath;
        const int asPath = VEXASpaceInfoSearch(pSpaces, &byPath, nullptr);
        if (asPath < 0) {
            VLIBC_LOG("Failed to search specified space path: %s", szVgPath);
        }
        SPACE_FILTER byDevice{};
        byDevice.szDevicePath = szVgPath;
        const int asDevice = VEXASpaceInfoSearch(pSpaces, &byDevice, nullptr);
        if (asDevice < 0) {
            VLIBC_LOG("Failed to search specified pool path: %s", szVgPath);
        }
        return asPath == 1 || asDevice == 1;
    };
    return storage::internal::FreeNamesAppend("/dev/vg%d", first, count, 64, taken, ppList);
}
