// The plan of an update on the msys flash.
#include "redboot_int.h"

// Plans every row of the partition table against the flash directory entry of the same name, and
// adds up the blocks. One row without an entry, or one that cannot be planned, fails the whole
// plan.
int UPDTMSysInitPatchInfo(UPDT_FIS_ENTRY *pEntries, int cEntries)
{
    if (cEntries <= 0 || pEntries == nullptr) {
        VLIBC_LOG_FN("parameter error ");
        return -1;
    }
    // Set before the loop, which passes it to the planning of each row.
    gEraseBlockSize = UPDT_MSYS_ERASE_BLOCK;
    syslog(LOG_ERR, "Available flash units = %d blocks, eraseblock = %d bytes", UPDT_MSYS_FLASH_BLOCKS,
           UPDT_MSYS_ERASE_BLOCK);
    long total = 0;
    for (int r = 0; r < gUpdtPartCount; ++r) {
        UPDT_PART_ENTRY &row = gUpdtPartTable[r];
        const int idx = GetIdxByName(row.szName, pEntries, cEntries);
        if (idx < 0) {
            VLIBC_LOG_FN("get idx of partition %d [%s] fail", r, row.szName);
            return -1;
        }
        const int blocks = updt_redboot::PlanRow(row, pEntries[idx], gEraseBlockSize);
        if (blocks < 0) {
            return -1;
        }
        total += blocks;
    }
    // Checked on the sum of all rows; a plan that fills the flash exactly still passes.
    if (total > UPDT_MSYS_FLASH_BLOCKS) {
        VLIBC_LOG_FN("the binary size exceeds flash size limit(total = %d blocks)", static_cast<int>(total));
        return -1;
    }
    return 0;
}
