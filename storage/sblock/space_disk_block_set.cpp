// Writing a per-disk block to a list of disks.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sblock_int.h"
#include "vexa/disk.h"
#include "vexa/external.h"
#include "vexa/sblock.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace {

using namespace storage::internal;

// The disks of the list that get the block, each checked before any is
// written, so that a refused disk leaves every disk of the list as it was.
int DisksToWrite(const VLIBC_SZ_LIST *pDiskList, const VEXA_BLOCK *pBlock, std::vector<std::string> *pDisks)
{
    const int arrays = pBlock->pArrayUuids ? pBlock->pArrayUuids->count : 0;
    const uint64_t regionEnd = VEXA_BLOCK_OFFSET + BlockRegionSize(pBlock->version, arrays);
    for (int i = 0; i < pDiskList->count; ++i) {
        const char *item = VLIBCSzListGet(pDiskList, i);
        if (!item || !*item) {
            VLIBC_LOG("BAD PARAMETERS");
            continue;
        }
        // Whole disks of arrays from md101 on hold array data where the
        // block would go.
        if (DiskIsWholeDiskArrayMember(item)) {
            continue;
        }
        char disk[64];
        if (VEXADiskPartitionNumRemove(item, disk, sizeof(disk)) != 0) {
            return -1;
        }
        const DISK_PORT_TYPE port = VEXAExternalDiskPortCheck(disk);
        if (port == DISK_PORT_UNKNOWN || port == DISK_PORT_BOOT) {
            VLIBC_LOG("bad paramters: disk path: %s", disk);
            VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
            return -1;
        }
        // The block lives in the gap before partition 1; a disk whose data
        // begins earlier (or whose table names no partition 1 to tell) would
        // have a file system or partition overwritten.
        uint64_t part1 = 0;
        const int found = DiskPartition1StartGet(disk, &part1);
        if (found < 0) {
            return -1;
        }
        if (found == 0) {
            VLIBC_LOG("no partition 1 on %s, vexablock not written", disk);
            VLIBC_ERR(VEXA_ERR_SPACE_BLOCK_OVERLAP);
            return -1;
        }
        if (part1 < regionEnd) {
            VLIBC_LOG("partition 1 of %s starts at byte %llu, inside the vexablock ending at byte %llu", disk,
                      static_cast<unsigned long long>(part1), static_cast<unsigned long long>(regionEnd));
            VLIBC_ERR(VEXA_ERR_SPACE_BLOCK_OVERLAP);
            return -1;
        }
        pDisks->emplace_back(disk);
    }
    return 0;
}

int WriteOne(const std::string &disk, const VEXA_BLOCK *pBlock)
{
    vlibc::UniqueFd fd(open(disk.c_str(), O_WRONLY | O_CLOEXEC));
    if (!fd) {
        VLIBC_LOG("Failed to open path: %s, errno=%m", disk.c_str());
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    if (lseek(fd.get(), VEXA_BLOCK_OFFSET, SEEK_SET) != VEXA_BLOCK_OFFSET) {
        VLIBC_LOG("lseek failed: %s,  msg:%m", disk.c_str());
        VLIBC_ERR(VLIBC_ERR_WRITE);
        return -1;
    }
    if (VEXASpaceBlockStrWrite(fd.get(), pBlock->magic, kBlockMagicSize) != 0 ||
        VEXASpaceBlockIntWrite(fd.get(), pBlock->version) != 0) {
        VLIBC_LOG("failed to write space info into disk vexablock");
        VLIBC_LOG("failed to write vexablock into %s", disk.c_str());
        return -1;
    }
    // A raw disk reports a lost write only at the sync or the close.
    if (BlockFieldsWrite(fd.get(), pBlock) != 0 || fsync(fd.get()) != 0 || !fd.CloseChecked()) {
        VLIBC_LOG("failed to write vexablock into %s", disk.c_str());
        VLIBC_ERR(VLIBC_ERR_WRITE);
        return -1;
    }
    return 0;
}

} // namespace

int VEXASpaceDiskBlockSet(const VLIBC_SZ_LIST *pDiskList, const VEXA_BLOCK *pBlock)
{
    VLIBC_CHECK_ARG(((void *)0) != pDiskList, -1);
    VLIBC_CHECK_ARG(((void *)0) != pBlock, -1);
    VLIBC_CHECK_ARG(0 <= pBlock->version && VEXA_BLOCK_VERSION_MAX >= pBlock->version, -1);
    if (!pBlock->pArrayUuids) {
        VLIBC_LOG("bad paramters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    std::vector<std::string> disks;
    if (DisksToWrite(pDiskList, pBlock, &disks) != 0) {
        return -1;
    }
    for (const std::string &disk : disks) {
        if (WriteOne(disk, pBlock) != 0) {
            return -1;
        }
    }
    return 0;
}
