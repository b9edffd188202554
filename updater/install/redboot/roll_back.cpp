// Putting the rewritten partitions back as the flash directory described
// them before the update, from their dumps.

#include "redboot_int.h"
#include "updt/mtd.h"

using namespace updater::internal;

// Walks gPartTable and, for each row with flag 1, restores the partition's old base and size,
// erases it, writes its dump back and rewrites its directory entry. pEntries must describe the
// flash as it was before the update, as bounds, data length and dump name all come from it. The
// first failure returns -1, leaving later rows untouched and earlier ones already restored.
int UPDTRollBack(UPDT_FIS_ENTRY *pEntries, int cEntries)
{
    if (cEntries <= 0 || pEntries == nullptr) {
        VLIBC_LOG_FN("parameter error ");
        return -1;
    }
    for (int r = 0; r < gPartCount; ++r) {
        const UPDT_PART_ENTRY &row = gPartTable[r];
        if (row.flag != 1) {
            VLIBC_LOG_TAG(__func__, "skip recoverying [%s]", row.szName);
            continue;
        }
        const int idx = GetIdxByName(row.szName, pEntries, cEntries);
        if (idx < 0) {
            VLIBC_LOG_FN("get idx of partition %d [%s] fail", r, row.szName);
            return -1;
        }
        const UPDT_FIS_ENTRY &old = pEntries[idx];
        const std::string name = EntryName(old);
        const char *dev = SzUPDTGetDeviceByName(row.szName);
        if (dev == nullptr) {
            VLIBC_LOG_FN("fail to get device path");
            return -1;
        }
        // The old bounds go in first, so that the erase and the dd below cover the partition's
        // former range.
        if (VEXAMTDModifyPartitionSize(dev, old.ulFlashBase, old.ulSize) != 0) {
            VLIBC_LOG_TAG(__func__, "VEXAMTDModifyPartitionSize() fail");
            return -1;
        }
        if (VEXAMTDUnlock(dev) != 0) {
            VLIBC_LOG_TAG(__func__, "unlock [%s] fail", dev);
            return -1;
        }
        VLIBC_LOG_AT(__func__, "VEXAMTDErasePartition(%s)...", dev);
        // Programming flash only clears bits, so the blocks must be erased before dd writes the
        // dump.
        if (VEXAMTDErasePartition(dev) != 0) {
            VLIBC_LOG_TAG(__func__, "VEXAMTDErasePartition() fail");
            return -1;
        }
        if (!RunLogged(__func__, {"/bin/dd", "if=" + DumpPath(name), std::string("of=") + dev, "bs=131072"})) {
            return -1;
        }
        if (!WriteFisEntry(__func__, name, old.ulFlashBase, old.ulSize, old.ulDataLength)) {
            return -1;
        }
    }
    return 0;
}
