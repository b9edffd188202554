// Reading the per-disk block of one disk.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "sblock_int.h"
#include "vexa/disk.h"
#include "vexa/external.h"
#include "vexa/sblock.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

int VEXASpaceDiskBlockGet(const char *szDiskPath, VEXA_BLOCK *pBlock)
{
    using namespace storage::internal;
    VLIBC_CHECK_ARG(((void *)0) != szDiskPath, -1);
    VLIBC_CHECK_ARG(((void *)0) != pBlock, -1);

    // The boot device and unknown ports never carry a space.
    const DISK_PORT_TYPE port = VEXAExternalDiskPortCheck(szDiskPath);
    if (port == DISK_PORT_UNKNOWN || port == DISK_PORT_BOOT) {
        VLIBC_LOG("bad paramters: disk path: %s", szDiskPath);
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    VEXASpaceBlockReset(pBlock);
    if (!pBlock->pArrayUuids) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // The block of a member partition lives on its whole disk.
    char disk[64];
    if (VEXADiskPartitionNumRemove(szDiskPath, disk, sizeof(disk)) != 0) {
        return -1;
    }
    const vlibc::UniqueFd fd(open(disk, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        VLIBC_LOG("Failed to open path: %s, errno=%m", disk);
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    if (lseek(fd.get(), VEXA_BLOCK_OFFSET, SEEK_SET) != VEXA_BLOCK_OFFSET) {
        VLIBC_LOG("lseek failed: %s,  msg:%m", disk);
        VLIBC_ERR(VLIBC_ERR_READ);
        return -1;
    }
    if (VEXASpaceBlockStrRead(fd.get(), pBlock->magic, sizeof(pBlock->magic)) != 0) {
        VLIBC_LOG("failed to read vexablock into %s", disk);
        return -1;
    }
    if (std::strcmp(pBlock->magic, kBlockMagic) != 0) {
        return 0;
    }
    // The version itself follows the old byte-order rule: version 1 blocks
    // may carry it little-endian.
    if (VEXASpaceBlockIntRead(fd.get(), 1, &pBlock->version) != 0) {
        VLIBC_LOG("failed to read vexablock into %s", disk);
        return -1;
    }
    if (pBlock->version == 0) {
        return 0;
    }
    if (static_cast<unsigned>(pBlock->version) > VEXA_BLOCK_VERSION_MAX) {
        VLIBC_LOG("bad vexablock version %d of %s", pBlock->version, disk);
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        return -1;
    }
    // The block's UUIDs end before partition 1 (where there is one after the
    // block) and before the end of the disk.
    uint64_t limit = 0;
    if (DiskSizeOfFd(fd.get(), &limit) != 0) {
        VLIBC_LOG("failed to read vexablock from %s", disk);
        VLIBC_ERR(VLIBC_ERR_READ);
        return -1;
    }
    uint64_t part1 = 0;
    if (DiskPartition1StartGet(disk, &part1) == 1 && part1 > VEXA_BLOCK_OFFSET && part1 < limit) {
        limit = part1;
    }
    if (BlockFieldsRead(fd.get(), pBlock, limit) != 0) {
        VLIBC_LOG("failed to read vexablock from %s", disk);
        return -1;
    }
    return 1;
}
