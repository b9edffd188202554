// The boot-image table of the running update, loaded from the platform's
// template at the start of a normal update.
#include <algorithm>
#include <cstring>

#include "install_int.h"
#include "vlibc/log.h"

namespace updater::internal {

UPDT_PART_ENTRY gPartTable[kPartTableMax];
int gPartCount;
BootWrites gBootWrites;

// The ramdisk's partition is "rd.gz", its file in the patch "rd.bin".
const UPDT_PART_ENTRY gX86PartTemplate[kX86PartTemplateRows] = {
    {"zImage", "zImage", 0, 0, 0, 0, 0, 0, 1},
    {"rd.gz", "rd.bin", 0, 0, 0, 0, 0, 0, 1},
    {"vendor", "vendor", 0, 0, 0, 0, 0, 0, 0},
};

int PartTableLoad(const UPDT_PART_ENTRY *pTemplate, int count)
{
    VLIBC_CHECK_ARG(((void *)0) != pTemplate, -1);
    VLIBC_CHECK_ARG(0 <= count && count <= kPartTableMax, -1);
    std::memset(gPartTable, 0, sizeof(gPartTable));
    std::memcpy(gPartTable, pTemplate, sizeof(UPDT_PART_ENTRY) * static_cast<size_t>(count));
    gPartCount = count;
    gBootWrites = {};
    return 0;
}

void BootWriteBegun(int i)
{
    gBootWrites.rowsBegun = std::max(gBootWrites.rowsBegun, i + 1);
}

} // namespace updater::internal
