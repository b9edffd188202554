// Writing an update onto the msys flash, re-partitioning it first when an
// image does not fit its partition.
#include <unistd.h>

#include "redboot_int.h"
#include "run/run_int.h"
#include "updt/status.h"
#include "updt/updater.h"

using namespace updater::internal;

namespace {

// What partition i is written from: the row's image when it is wanted,
// else the partition's dump.
std::string SourceOf(const UPDT_FIS_ENTRY &entry)
{
    const std::string name = EntryName(entry);
    const int r = FindRow(name);
    return r >= 0 ? RowSource(gPartTable[r]) : DumpPath(name);
}

} // namespace

int UPDTMSysDoPatch(UPDT_FIS_ENTRY *pEntries, int cEntries)
{
    if (cEntries <= 0 || cEntries > UPDT_MSYS_PARTS || pEntries == nullptr) {
        VLIBC_LOG_FN("parameter error ");
        return -1;
    }
    if (gPartCount == 0) {
        return 0;
    }
    bool repartition = false;
    for (int r = 0; r < gPartCount; ++r) {
        repartition = repartition || gPartTable[r].balance < 0;
    }
    uint32_t blocks[UPDT_MSYS_PARTS] = {};
    if (repartition) {
        VLIBC_LOG_FN("NEED RE-PARTITION!!");
        if (gRun.isGroupUpdate) {
            // No dumps were taken: every partition is written from the patch.
            for (int r = 0; r < gPartCount; ++r) {
                if (access(PatchPath(gPartTable[r].szFile).c_str(), F_OK) != 0) {
                    VLIBC_LOG_FN("failed to update. [%s] does not exist", gPartTable[r].szFile);
                    return -1;
                }
            }
        }
        if (ErrUPDTAdjustPartitionSize(gPartTable, gPartCount) != 0) {
            VLIBC_LOG_FN("fail to resize");
            return -1;
        }
        for (int i = 0; i < cEntries; ++i) {
            const int r = FindRow(EntryName(pEntries[i]));
            blocks[i] = (r >= 0 ? gPartTable[r].size : pEntries[i].ulSize) / gEraseBlockSize;
        }
    }

    // A re-partition loses every partition's content, so each source is
    // checked before the flash is touched; an empty partition needs none.
    bool write[UPDT_MSYS_PARTS] = {};
    for (int i = 0; i < cEntries; ++i) {
        const int r = FindRow(EntryName(pEntries[i]));
        write[i] = repartition || (r >= 0 && gPartTable[r].flag == 1);
        const std::string source = SourceOf(pEntries[i]);
        if (write[i] && access(source.c_str(), R_OK) != 0) {
            const bool empty = (r < 0 || gPartTable[r].flag != 1) && pEntries[i].ulDataLength == 0;
            if (!empty) {
                VLIBC_LOG_FN("failed to update. [%s] does not exist", source.c_str());
                return -1;
            }
            write[i] = false;
        }
    }
    if (repartition && UPDTMSysFormat(blocks) != 0) {
        return -1;
    }
    for (int i = 0; i < cEntries; ++i) {
        if (!write[i]) {
            continue;
        }
        if (!MSysWrite(__func__, SourceOf(pEntries[i]), i)) {
            return -1;
        }
        UPDTProgressSet(UPDT_STAGE_PATCH, 65 + 5 * i);
    }
    return 0;
}
