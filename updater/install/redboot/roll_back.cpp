// Putting the rewritten partitions back as the flash directory described
// them before the update, from their dumps.

#include "redboot_int.h"
#include "updt/mtd.h"

int UPDTRollBack(UPDT_FIS_ENTRY *pEntries, int cEntries)
{
    if (cEntries <= 0 || pEntries == nullptr) {
        VLIBC_LOG_FN("parameter error ");
        return -1;
    }
    for (int r = 0; r < gUpdtPartCount; ++r) {
        const UPDT_PART_ENTRY &row = gUpdtPartTable[r];
        if (row.flag != 1) {
            syslog(LOG_ERR, "%s: skip recoverying [%s]", __func__, row.szName);
            continue;
        }
        const int idx = GetIdxByName(row.szName, pEntries, cEntries);
        if (idx < 0) {
            VLIBC_LOG_FN("get idx of partition %d [%s] fail", r, row.szName);
            return -1;
        }
        const UPDT_FIS_ENTRY &old = pEntries[idx];
        const std::string name = updt_redboot::EntryName(old);
        const char *dev = SzUPDTGetDeviceByName(row.szName);
        if (dev == nullptr) {
            VLIBC_LOG_FN("fail to get device path");
            return -1;
        }
        if (VEXAMTDModifyPartitionSize(dev, old.ulFlashBase, old.ulSize) != 0) {
            syslog(LOG_ERR, "%s: VEXAMTDModifyPartitionSize() fail", __func__);
            return -1;
        }
        if (VEXAMTDUnlock(dev) != 0) {
            syslog(LOG_ERR, "%s: unlock [%s] fail", __func__, dev);
            return -1;
        }
        UPDT_LOG_AT("VEXAMTDErasePartition(%s)...", dev);
        if (VEXAMTDErasePartition(dev) != 0) {
            syslog(LOG_ERR, "%s: VEXAMTDErasePartition() fail", __func__);
            return -1;
        }
        if (!updt_redboot::RunLogged(__func__, __LINE__,
                                     {"/bin/dd", "if=" + updt_redboot::DumpPath(name), std::string("of=") + dev,
                                      "bs=131072"})) {
            return -1;
        }
        if (!updt_redboot::WriteFisEntry(__func__, name, old.ulFlashBase, old.ulSize, old.ulDataLength)) {
            return -1;
        }
    }
    return 0;
}
