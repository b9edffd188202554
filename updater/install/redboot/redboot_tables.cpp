// The flash layout of a RedBoot appliance: its six partitions, their
// devices, and the state of the running update's flash work.
#include "redboot_int.h"
#include "updt/redboot.h"

const UPDT_REDBOOT_DEV gRedBootDevTable[UPDT_REDBOOT_PART_TEMPLATE_ROWS + 1] = {
    {"RedBoot", "/dev/mtd0"},        {"zImage", "/dev/mtd1"},        {"rd.gz", "/dev/mtd2"}, {"vendor", "/dev/mtd3"},
    {"RedBoot Config", "/dev/mtd4"}, {"FIS Directory", "/dev/mtd5"}, {nullptr, nullptr},
};

char gszDevMtdPartition[32];
uint32_t gEraseBlockSize;

namespace updater::internal {

const UPDT_PART_ENTRY gRedBootPartTemplate[UPDT_REDBOOT_PART_TEMPLATE_ROWS] = {
    {"RedBoot", "RedBoot.msys", 0, 0, 0, 0, 0, 0, 1},
    {"zImage", "zImage", 0, 0, 0, 0, 0, 0, 1},
    {"rd.gz", "rd.bin", 0, 0, 0, 0, 0, 0, 1},
    {"vendor", "vendor", 0, 0, 0, 0, 0, 0, 1},
    {"RedBoot Config", "RedBoot Config", 0, 0, 0, 0, 0, 0, 1},
    {"FIS Directory", "FIS Directory", 0, 0, 0, 0, 0, 0, 1},
};

UPDT_REDBOOT_DEV gRedBootDevices[UPDT_REDBOOT_PART_TEMPLATE_ROWS + 1];
uint64_t gFlashBytesDone;
uint64_t gFlashBytesTotal;

const char *const gMSysPartNames[UPDT_MSYS_PARTS] = {
    "RedBoot", "zImage", "rd.gz", "vendor", "RedBoot Config", "FIS Directory", "mtd6", "mtd7",
};

} // namespace updater::internal
