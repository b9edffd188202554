// Telling the partition-table type of a device from its first sector.
#include "vexa/disk.h"
#include "vexa/partition.h"
#include "vlibc/log.h"

namespace {

// Classifies a device as having no partition table, an MS-DOS one or a GPT from sector 0 alone, by
// its boot signature and the type bytes of its four entries.
constexpr int kSectorSize = 512;
constexpr unsigned char kGptProtective = 0xEE;
// Type bytes of the four MBR partition entries.
constexpr int kEntryTypeOffsets[] = {450, 466, 482, 498};

} // namespace

int VEXAPartitionTableTypeGet(const char *szDevPath, int *piType)
{
    VLIBC_CHECK_ARG(((void *)0) != szDevPath, -1);
    VLIBC_CHECK_ARG(((void *)0) != piType, -1);

    unsigned char sector[kSectorSize];
    if (VEXAReadOneSectorFromDev(szDevPath, 0, sector) != 0) {
        VLIBC_LOG("VEXAReadOneSectorFromDev failed. szDevPath=[%s], errno=[0x%04X]", szDevPath,
                  static_cast<unsigned>(VLIBCErrorCodeGet()));
        return -1;
    }
    int type = PARTITION_TABLE_NONE;
    // Without the 55 AA signature the type bytes are not looked at: the answer stays
    // PARTITION_TABLE_NONE and the call still succeeds.
    if (sector[510] == 0x55 && sector[511] == 0xAA) {
        type = PARTITION_TABLE_MSDOS;
        for (int offset : kEntryTypeOffsets) {
            // One protective entry in any position is enough: 0xEE at offset 466 alone turns
            // MS-DOS into GPT.
            if (sector[offset] == kGptProtective) {
                type = PARTITION_TABLE_GPT;
            }
        }
    }
    VLIBC_LOG("pTable %d", type);
    *piType = type;
    return 0;
}
