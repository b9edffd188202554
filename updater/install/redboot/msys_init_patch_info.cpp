// The plan of an update on the msys flash.
#include "redboot_int.h"

using namespace updater::internal;

int UPDTMSysInitPatchInfo(UPDT_FIS_ENTRY *pEntries, int cEntries)
{
    if (cEntries <= 0 || pEntries == nullptr) {
        VLIBC_LOG_FN("parameter error ");
        return -1;
    }
    // Set here for UPDTMSysDoPatch too, which later divides partition sizes by it.
    gEraseBlockSize = UPDT_MSYS_ERASE_BLOCK;
    VLIBC_LOG_TEXT("Available flash units = %d blocks, eraseblock = %d bytes", UPDT_MSYS_FLASH_BLOCKS,
                   UPDT_MSYS_ERASE_BLOCK);
    const long total = PlanTable(__func__, pEntries, cEntries, gEraseBlockSize);
    if (total < 0) {
        return -1;
    }
    // Kept rows add 0 to the total, so this limits the new images alone; a single image too big
    // for its partition passes and shows as a negative balance.
    if (total > UPDT_MSYS_FLASH_BLOCKS) {
        VLIBC_LOG_FN("the binary size exceeds flash size limit(total = %d blocks)", static_cast<int>(total));
        return -1;
    }
    return 0;
}
