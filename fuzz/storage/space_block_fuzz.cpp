// The per-disk block of a disk that comes from another appliance or was
// damaged: whatever lies at byte 20480, read in the layout its version
// field names; a block that reads is written back and must read the same.
//
// Input: sector 0 of the disk (its partition table, which bounds the
// block), then the bytes from 20480 on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_appliance.h"
#include "fuzz/fuzz_scratch.h"
#include "vexa/sblock.h"
#include "vlibc/list.h"
#include "vlibc/owner.h"

namespace {

constexpr const char *kDisk = "/dev/sdb";
constexpr const char *kCopy = "/dev/sdc";

using Block = vlibc::Owned<VEXA_BLOCK, VEXASpaceBlockFree>;

// A disk whose partition table puts partition 1 at 1 MiB, far after any
// block that fits a real disk's gap; the block written grows the file.
std::string FreshDisk()
{
    std::string disk(512, '\0');
    disk[446 + 4] = static_cast<char>(0xFD);
    disk[446 + 9] = 0x08; // partition 1 at sector 2048
    disk[510] = 0x55;
    disk[511] = static_cast<char>(0xAA);
    return disk;
}

// A version-1 integer of 2^24 or more, written big-endian, has a non-zero
// first byte and so reads back in the old little-endian order: such blocks
// cannot be written back as they read.
bool WritableAsRead(const VEXA_BLOCK *b)
{
    if (b->version != 1) {
        return true;
    }
    for (int v : {b->spaceType, b->lvm, b->designedPvCount}) {
        if ((static_cast<uint32_t>(v) >> 24) != 0) {
            return false;
        }
    }
    return true;
}

bool SameBlock(const VEXA_BLOCK *a, const VEXA_BLOCK *b)
{
    if (a->version != b->version || a->spaceType != b->spaceType || a->crossEbox != b->crossEbox ||
        a->cacheMode != b->cacheMode || a->lvm != b->lvm || a->designedPvCount != b->designedPvCount ||
        std::strcmp(a->reference, b->reference) != 0 || std::strcmp(a->reuseSpaceId, b->reuseSpaceId) != 0 ||
        std::strcmp(a->description, b->description) != 0 || std::strcmp(a->cacheUuid, b->cacheUuid) != 0 ||
        std::strcmp(a->vgPath, b->vgPath) != 0 || std::strcmp(a->vgUuid, b->vgUuid) != 0 ||
        a->pArrayUuids->count != b->pArrayUuids->count) {
        return false;
    }
    for (int i = 0; i < a->pArrayUuids->count; ++i) {
        if (std::strcmp(VLIBCSzListGet(a->pArrayUuids, i), VLIBCSzListGet(b->pArrayUuids, i)) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    vexasim::Appliance &app = fuzz::EnterAppliance();
    app.WriteFile("/etc.defaults/vexainfo.conf", "usbportcfg=\"0x0\"\ninternalportcfg=\"0xf\"\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    std::string disk(in.Take(512));
    disk.resize(VEXA_BLOCK_OFFSET, '\0');
    disk += in.Rest();
    fuzz::WriteBytes(kDisk, disk.data(), disk.size());

    Block block(VEXASpaceBlockAlloc());
    if (block && VEXASpaceDiskBlockGet(kDisk, block.get()) == 1 && WritableAsRead(block.get())) {
        const std::string fresh = FreshDisk();
        fuzz::WriteBytes(kCopy, fresh.data(), fresh.size());
        vlibc::OwnedList disks(VLIBCSzListAlloc(512));
        VLIBCSzListPush(disks.ptr(), kCopy);
        if (VEXASpaceDiskBlockSet(disks.get(), block.get()) == 0) {
            Block back(VEXASpaceBlockAlloc());
            if (VEXASpaceDiskBlockGet(kCopy, back.get()) != 1 || !SameBlock(block.get(), back.get())) {
                std::abort();
            }
        }
    }
    fuzz::ForgetLog();
    return 0;
}
