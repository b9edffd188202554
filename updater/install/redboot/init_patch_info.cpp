// The plan of a RedBoot update: which partitions receive new images and how
// many erase blocks each has left.
#include <strings.h>

#include "redboot_int.h"
#include "updt/mtd.h"

using namespace updater::internal;

namespace {

// Partitions of one flash never share a block. An update that resizes
// rewrites the directory one entry at a time, the grown partition first:
// stopped before its neighbour moved, it leaves two entries that overlap,
// and writing the neighbour where its entry says would destroy the grown
// partition's end. No plan is made from such a directory: stage P first
// puts the flash back from the stopped run's dumps, and only a directory
// without whole dumps reaches this check, to be refused.
bool PartitionsApart(const UPDT_FIS_ENTRY *pEntries, int cEntries)
{
    int first = 0, second = 0;
    if (!FindOverlap(pEntries, cEntries, &first, &second)) {
        return true;
    }
    VLIBC_LOG_FN("partitions [%s] and [%s] overlap in the flash directory: an earlier update was "
                 "interrupted, restore the flash from %s",
                 EntryName(pEntries[first]).c_str(), EntryName(pEntries[second]).c_str(), DumpDir().c_str());
    return false;
}

} // namespace

int UPDTInitPatchInfo(UPDT_FIS_ENTRY *pEntries, int cEntries)
{
    if (cEntries <= 0 || pEntries == nullptr) {
        VLIBC_LOG_FN("parameter error ");
        return -1;
    }
    const char *dev = SzUPDTGetDeviceByName("FIS Directory");
    mtd_info_user info{};
    if (dev == nullptr || VEXAMTDGetDeviceInfo(dev, &info, sizeof(info)) != 0) {
        VLIBC_LOG_FN("fail to get device info");
        return -1;
    }
    gEraseBlockSize = info.erasesize;
    if (gEraseBlockSize == 0) {
        VLIBC_LOG_FN("gEraseBlockSize == 0");
        return -1;
    }

    // The flash runs from the boot loader's partition to the end of the
    // directory's, the last one.
    unsigned long start = 0, dirBase = 0, dirSize = 0;
    for (int i = 0; i < cEntries; ++i) {
        const std::string name = EntryName(pEntries[i]);
        if (strcasecmp(name.c_str(), "RedBoot") == 0) {
            start = pEntries[i].ulFlashBase;
        } else if (strcasecmp(name.c_str(), "FIS Directory") == 0) {
            dirBase = pEntries[i].ulFlashBase;
            dirSize = pEntries[i].ulSize;
        }
    }
    if (dirSize == 0 || start >= dirBase) {
        VLIBC_LOG_FN("ulAddrMtd7 = %lx, ulAddrMtd0 = %lx, ulSizeMtd7 = %lx", dirBase, start, dirSize);
        VLIBC_LOG_FN("flashsize == 0");
        return -1;
    }
    const uint32_t flashSize = static_cast<uint32_t>(dirBase + dirSize - start);
    if (flashSize == 0) {
        VLIBC_LOG_FN("flashsize == 0");
        return -1;
    }
    VLIBC_LOG_TEXT("flashsize = 0x%08X, eraseblock = 0x%08X", flashSize, gEraseBlockSize);
    if (!PartitionsApart(pEntries, cEntries)) {
        return -1;
    }

    const long total = PlanTable(__func__, pEntries, cEntries, gEraseBlockSize);
    if (total < 0) {
        return -1;
    }
    if (total > static_cast<long>(flashSize / gEraseBlockSize)) {
        VLIBC_LOG_FN("the binary size exceeds flash size limit(total = %d)", static_cast<int>(total));
        return -1;
    }
    return 0;
}
