// The raw copy of an image in its MTD partition.
#include "ubi_int.h"

#include <cstring>

#include "vlibc/log.h"

namespace updater::internal {

// Finds partitions by exact name in the MTD table, and replaces what a partition's device holds:
// path lookup, erase, then write, stopping at the first step that fails.
bool HasMtdCopy(const char *szName)
{
    for (const UPDT_UBIFS_MTD_DEV &row : gUbifsMtdDevTable) {
        if (std::strcmp(row.szName, szName) == 0) {
            return true;
        }
    }
    return false;
}

bool WriteImageToMtd(const char *szName, const std::string &image)
{
    const char *szDevice = nullptr;
    if (UPDTGetUbifsMtdDevice(szName, &szDevice) != 0 || !szDevice) {
        VLIBC_LOG("Fail to get MTD device path of partition [%s]", szName);
        return false;
    }
    // Flash cannot be overwritten in place, so the erase comes first; a false from here on can
    // mean the old image is gone.
    if (UPDTEraseMtd(szDevice) != 0) {
        VLIBC_LOG("Fail to erase MTD [%s]", szDevice);
        return false;
    }
    if (UPDTWriteMtd(szDevice, image.c_str()) != 0) {
        VLIBC_LOG("Fail to write [%s] to MTD [%s]", image.c_str(), szDevice);
        return false;
    }
    return true;
}

} // namespace updater::internal
