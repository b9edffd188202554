// The boot-image table of the running update, loaded from the platform's
// template at the start of a normal update.
#include <cstring>

#include "updt/boot_image.h"
#include "vlibc/log.h"

UPDT_PART_ENTRY gUpdtPartTable[UPDT_PART_TABLE_MAX];
int gUpdtPartCount;

// The ramdisk's partition is "rd.gz", its file in the patch "rd.bin".
const UPDT_PART_ENTRY gUpdtX86PartTemplate[UPDT_X86_PART_TEMPLATE_ROWS] = {
    {"zImage", "zImage", 0, 0, 0, 0, 0, 0, 1},
    {"rd.gz", "rd.bin", 0, 0, 0, 0, 0, 0, 1},
    {"vendor", "vendor", 0, 0, 0, 0, 0, 0, 0},
};

int UPDTPartTableLoad(const UPDT_PART_ENTRY *pTemplate, int count)
{
    VLIBC_CHECK_ARG(((void *)0) != pTemplate, -1);
    VLIBC_CHECK_ARG(0 <= count && count <= UPDT_PART_TABLE_MAX, -1);
    std::memset(gUpdtPartTable, 0, sizeof(gUpdtPartTable));
    std::memcpy(gUpdtPartTable, pTemplate, sizeof(UPDT_PART_ENTRY) * static_cast<size_t>(count));
    gUpdtPartCount = count;
    return 0;
}
