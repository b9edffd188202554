// Growing partitions whose image does not fit, by erase blocks of the
// partition with the most to spare, and laying the flash out anew.
#include "redboot_int.h"

using namespace updater::internal;

int ErrUPDTAdjustPartitionSize(UPDT_PART_ENTRY *pTable, int cRows)
{
    VLIBC_CHECK_ARG(((void *)0) != pTable, -1);
    for (int i = 0; i < cRows; ++i) {
        if (pTable[i].balance < 0 && UPDTIsFixedRedBootPartition(pTable[i].szName)) {
            // A fixed partition cannot grow: taking blocks for it would only
            // move its neighbours and still leave its image too large.
            VLIBC_LOG_FN("negative balance");
            return -1;
        }
        while (pTable[i].balance < 0) {
            int donor = 0;
            int32_t best = pTable[0].balance;
            for (int j = 0; j < cRows; ++j) {
                if (j != i && !UPDTIsFixedRedBootPartition(pTable[j].szName) && pTable[j].balance > best) {
                    donor = j;
                    best = pTable[j].balance;
                }
            }
            if (best < 1 || donor == i) {
                VLIBC_LOG_FN("negative balance");
                return -1;
            }
            --pTable[donor].adjust;
            --pTable[donor].balance;
            ++pTable[i].balance;
            ++pTable[i].adjust;
        }
    }

    // Every partition after one that changed size moves by the blocks it
    // gained or gave, up to the one that makes up for it.
    int32_t shift = 0;
    for (int i = 0; i < cRows && pTable[i].szName != nullptr; ++i) {
        if (UPDTIsFixedRedBootPartition(pTable[i].szName)) {
            continue;
        }
        if (shift != 0 || pTable[i].adjust != 0) {
            pTable[i].flag = 1;
            pTable[i].start += static_cast<uint32_t>(shift * static_cast<int64_t>(gEraseBlockSize));
            pTable[i].size += static_cast<uint32_t>(pTable[i].adjust * static_cast<int64_t>(gEraseBlockSize));
            shift += pTable[i].adjust;
        }
    }
    return 0;
}
