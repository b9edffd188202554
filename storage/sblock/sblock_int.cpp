// The on-disk layouts of the per-disk block and the checks around it.
#include "sblock_int.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "vlibc/format.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace storage::internal {

namespace {

using F = BlockField;

// Each version added fields in the middle of the older layout, so every
// version has its own order rather than a common prefix.
constexpr BlockField kVersion1[] = {F::SpaceType, F::Reference, F::Lvm, F::VgPath, F::VgUuid, F::DesignedPvCount};
// Version 2 puts the array list after the version 1 fields; a version 1 block has no array UUIDs
// at all.
constexpr BlockField kVersion2[] = {F::SpaceType, F::Reference,       F::Lvm,   F::VgPath,
                                    F::VgUuid,    F::DesignedPvCount, F::Arrays};
// CrossEbox stands before Lvm, so Lvm and all that follows lie 4 bytes further on than in version
// 2.
constexpr BlockField kVersion3[] = {F::SpaceType, F::Reference, F::CrossEbox,       F::Lvm,
                                    F::VgPath,    F::VgUuid,    F::DesignedPvCount, F::Arrays};
constexpr BlockField kVersion4[] = {F::SpaceType, F::Reference, F::ReuseSpaceId, F::Description,     F::CrossEbox,
                                    F::Lvm,       F::VgPath,    F::VgUuid,       F::DesignedPvCount, F::Arrays};
// The cache fields go between CrossEbox and Lvm. Reordering any of these tables would misread
// blocks already on disks, since the position in the table is all that tells one field from
// another.
constexpr BlockField kVersion5[] = {F::SpaceType, F::Reference, F::ReuseSpaceId,    F::Description,
                                    F::CrossEbox, F::CacheMode, F::CacheUuid,       F::Lvm,
                                    F::VgPath,    F::VgUuid,    F::DesignedPvCount, F::Arrays};

// Which log line a failed field gives.
enum class Part { Space, Lvm, Arrays };

Part PartOf(BlockField field)
{
    switch (field) {
    case F::Lvm:
    case F::VgPath:
    case F::VgUuid:
    case F::DesignedPvCount:
        return Part::Lvm;
    case F::Arrays:
        return Part::Arrays;
    default:
        return Part::Space;
    }
}

// A field of the in-memory block: an integer, or a text of its own size.
struct FieldRef {
    // Set for an integer field; the callers test this pointer to choose between integer and text
    // handling.
    int *pInt = nullptr;
    char *szText = nullptr;
    // The full size of the member array, which is also the number of bytes the text takes on disk.
    int cbText = 0;
};

// Maps a field to its storage inside b, so the result is valid only as long as b is. Arrays has no
// single member to point at and yields an empty reference; the read and write walks handle it
// before they call this.
FieldRef RefOf(VEXA_BLOCK *b, BlockField field)
{
    switch (field) {
    case F::SpaceType:
        return {&b->spaceType};
    case F::Reference:
        return {nullptr, b->reference, sizeof(b->reference)};
    case F::ReuseSpaceId:
        return {nullptr, b->reuseSpaceId, sizeof(b->reuseSpaceId)};
    case F::Description:
        return {nullptr, b->description, sizeof(b->description)};
    case F::CrossEbox:
        return {&b->crossEbox};
    case F::CacheMode:
        return {&b->cacheMode};
    case F::CacheUuid:
        return {nullptr, b->cacheUuid, sizeof(b->cacheUuid)};
    case F::Lvm:
        return {&b->lvm};
    case F::VgPath:
        return {nullptr, b->vgPath, sizeof(b->vgPath)};
    case F::VgUuid:
        return {nullptr, b->vgUuid, sizeof(b->vgUuid)};
    case F::DesignedPvCount:
        return {&b->designedPvCount};
    case F::Arrays:
        break;
    }
    return {};
}

void LogReadFailure(Part part)
{
    switch (part) {
    case Part::Space:
        VLIBC_LOG("failed to read space info from disk vexablock");
        break;
    case Part::Lvm:
        VLIBC_LOG("failed to read LVM info into disk vexablock");
        break;
    case Part::Arrays:
        VLIBC_LOG("failed to read RAID Count from disk vexablock");
        break;
    }
}

void LogWriteFailure(Part part)
{
    if (part == Part::Space) {
        VLIBC_LOG("failed to write space info into disk vexablock");
    } else {
        VLIBC_LOG("failed to write LVM info into disk vexablock");
    }
}

// Expects the descriptor to stand at the count and moves it past the last UUID. When a later UUID
// fails, those already pushed stay in b's list.
int ReadArrays(int fd, VEXA_BLOCK *b, uint64_t limit)
{
    int count = 0;
    if (VEXASpaceBlockIntRead(fd, b->version, &count) != 0) {
        return -1;
    }
    // A count is only believed when its UUIDs fit on the disk before the
    // limit: a damaged count must not walk the whole disk into memory.
    const off_t at = lseek(fd, 0, SEEK_CUR);
    // The count is widened before the multiplication so that the product cannot wrap. With 3
    // arrays, 192 bytes must fit between the current position and the limit; ending exactly at the
    // limit is accepted.
    const uint64_t need = static_cast<uint64_t>(static_cast<uint32_t>(count)) * VEXA_BLOCK_UUID_SIZE;
    if (at < 0 || count < 0 || static_cast<uint64_t>(at) + need > limit) {
        VLIBC_LOG("bad RAID count %u of vexablock", static_cast<unsigned>(count));
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        char uuid[VEXA_BLOCK_UUID_SIZE];
        if (VEXASpaceBlockStrRead(fd, uuid, sizeof(uuid)) != 0) {
            return -1;
        }
        if (VLIBCSzListPush(&b->pArrayUuids, uuid) < 0) {
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            return -1;
        }
    }
    return 0;
}

// Assembles the value byte by byte, so neither the host's byte order nor the alignment of p
// matters: 00 08 00 00 gives 2048. The casts come before the shifts because a top byte of 0x80 or
// more would not fit a signed int shifted by 24.
uint32_t Le32(const unsigned char *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint64_t Le64(const unsigned char *p)
{
    return static_cast<uint64_t>(Le32(p)) | static_cast<uint64_t>(Le32(p + 4)) << 32;
}

// Reads at an absolute position without moving the descriptor's offset. A short read, as at the
// end of the disk, counts as a failure, so on true the buffer is completely filled.
bool ReadAt(int fd, uint64_t at, unsigned char *buf, size_t size)
{
    return pread(fd, buf, size, static_cast<off_t>(at)) == static_cast<ssize_t>(size);
}

} // namespace

// The span refers to static tables and stays valid after the return. For an unknown version it is
// empty, and BlockFieldsRead and BlockFieldsWrite then do nothing and return 0, so their success
// does not prove that the version is known.
std::span<const BlockField> BlockLayout(int iVersion)
{
    switch (iVersion) {
    case 1:
        return kVersion1;
    case 2:
        return kVersion2;
    case 3:
        return kVersion3;
    case 4:
        return kVersion4;
    case 5:
        return kVersion5;
    default:
        return {};
    }
}

// Adds up the same layout the read and write walks follow, so a new field changes the size along
// with them. The block declared here only lends its member sizes. Two arrays add 4 + 2 * 64 = 132
// bytes in versions 2 to 5 and nothing in version 1, which has no Arrays field.
uint64_t BlockRegionSize(int iVersion, int cArrays)
{
    VEXA_BLOCK sizes{};
    uint64_t total = kBlockHeadSize;
    for (BlockField field : BlockLayout(iVersion)) {
        const FieldRef ref = RefOf(&sizes, field);
        if (field == F::Arrays) {
            total += 4 + static_cast<uint64_t>(cArrays) * VEXA_BLOCK_UUID_SIZE;
        } else {
            total += ref.pInt ? 4 : static_cast<uint64_t>(ref.cbText);
        }
    }
    return total;
}

// Fields are read one after another from the current position, so the order of the layout is what
// finds them. The first failure ends the walk, with the earlier fields already stored in pBlock.
int BlockFieldsRead(int fd, VEXA_BLOCK *pBlock, uint64_t ullLimit)
{
    for (BlockField field : BlockLayout(pBlock->version)) {
        int ret = 0;
        if (field == F::Arrays) {
            ret = ReadArrays(fd, pBlock, ullLimit);
        } else {
            const FieldRef ref = RefOf(pBlock, field);
            ret = ref.pInt ? VEXASpaceBlockIntRead(fd, pBlock->version, ref.pInt)
                           : VEXASpaceBlockStrRead(fd, ref.szText, ref.cbText);
        }
        if (ret != 0) {
            LogReadFailure(PartOf(field));
            return -1;
        }
    }
    return 0;
}

int BlockFieldsWrite(int fd, const VEXA_BLOCK *pBlock)
{
    // The writer only reads the block; RefOf serves both directions.
    auto *b = const_cast<VEXA_BLOCK *>(pBlock);
    for (BlockField field : BlockLayout(pBlock->version)) {
        int ret = 0;
        if (field == F::Arrays) {
            // From version 2 on the list must exist, even if it is empty. The count goes first
            // because ReadArrays needs it to know how many UUIDs follow.
            const int count = pBlock->pArrayUuids->count;
            ret = VEXASpaceBlockIntWrite(fd, count);
            // Testing ret in the condition skips the UUIDs when the count could not be written and
            // stops at the first UUID that fails.
            for (int i = 0; ret == 0 && i < count; ++i) {
                ret = VEXASpaceBlockStrWrite(fd, VLIBCSzListGet(pBlock->pArrayUuids, i), VEXA_BLOCK_UUID_SIZE);
            }
        } else {
            const FieldRef ref = RefOf(b, field);
            ret = ref.pInt ? VEXASpaceBlockIntWrite(fd, *ref.pInt) : VEXASpaceBlockStrWrite(fd, ref.szText, ref.cbText);
        }
        if (ret != 0) {
            LogWriteFailure(PartOf(field));
            return -1;
        }
    }
    return 0;
}

int DiskPartition1StartGet(const char *szDisk, uint64_t *pullStart)
{
    constexpr uint64_t kSector = 512;
    const vlibc::UniqueFd fd(open(szDisk, O_RDONLY | O_CLOEXEC));
    unsigned char mbr[kSector];
    if (!fd || !ReadAt(fd.get(), 0, mbr, sizeof(mbr))) {
        VLIBC_LOG("Failed to read partition table of %s, errno=%m", szDisk);
        VLIBC_ERR(VLIBC_ERR_READ);
        return -1;
    }
    // Without the boot signature in the last two bytes the sector is no partition table, which
    // counts as having no partition 1.
    if (mbr[510] != 0x55 || mbr[511] != 0xAA) {
        return 0;
    }
    const unsigned char *entry = mbr + 446; // the first of the four MBR entries
    const unsigned char type = entry[4];
    if (type == 0) {
        return 0;
    }
    // Any type but the protective 0xEE is a real MS-DOS partition, whose start sector lies at byte
    // 8 of the entry: sector 2048 gives byte 1048576.
    if (type != 0xEE) {
        *pullStart = Le32(entry + 8) * kSector;
        return 1;
    }
    // A protective entry: the GPT header at sector 1 tells where the
    // partition entries lie, and the first entry is partition 1.
    unsigned char header[kSector];
    if (!ReadAt(fd.get(), kSector, header, sizeof(header)) || std::memcmp(header, "EFI PART", 8) != 0) {
        return 0;
    }
    const uint64_t entriesLba = Le64(header + 72);
    unsigned char gptEntry[128];
    // The bound keeps the multiplication by 512 from wrapping round to a small, plausible offset
    // when the header holds a damaged sector number.
    if (entriesLba > UINT64_MAX / kSector || !ReadAt(fd.get(), entriesLba * kSector, gptEntry, sizeof(gptEntry))) {
        return 0;
    }
    // A GPT entry opens with its 16-byte type GUID, and all zeros there marks the entry as unused.
    static constexpr unsigned char kUnused[16] = {};
    if (std::memcmp(gptEntry, kUnused, sizeof(kUnused)) == 0) {
        return 0;
    }
    // The first sector of the partition is at byte 32 of the entry, after the type GUID and the
    // partition's own GUID.
    const uint64_t firstLba = Le64(gptEntry + 32);
    if (firstLba > UINT64_MAX / kSector) {
        return 0;
    }
    *pullStart = firstLba * kSector;
    return 1;
}

int DiskSizeOfFd(int fd, uint64_t *pullSize)
{
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return -1;
    }
    // A block device reports no useful st_size, so its size comes from the driver; a plain file
    // has it in st_size.
    if (S_ISBLK(st.st_mode)) {
        return ioctl(fd, BLKGETSIZE64, pullSize) == 0 ? 0 : -1;
    }
    *pullSize = static_cast<uint64_t>(st.st_size);
    return 0;
}

// Looks through sysfs, where an md array lists each member as md/dev-NAME. For /dev/sda that is
// dev-sda; an array built on its first partition has dev-sda1 instead and does not match.
int DiskIsWholeDiskArrayMember(const char *szDiskPath)
{
    const char *name = std::strncmp(szDiskPath, "/dev/", 5) == 0 ? szDiskPath + 5 : szDiskPath;
    const vlibc::UniqueDir dir(opendir("/sys/block"));
    if (!dir) {
        return 0;
    }
    while (const dirent *e = readdir(dir.get())) {
        if (std::strncmp(e->d_name, "md", 2) != 0) {
            continue;
        }
        char *end = nullptr;
        const long number = std::strtol(e->d_name + 2, &end, 10);
        // The whole rest of the name must be a number: md101 passes, md2 is too low, and a name
        // such as md_d0 has no digits at the start.
        if (end == e->d_name + 2 || *end != '\0' || number < 101) {
            continue;
        }
        char entry[512];
        if (!vlibc::FormatInto(entry, sizeof(entry), "/sys/block/%s/md/dev-%s", e->d_name, name)) {
            continue;
        }
        struct stat st;
        if (stat(entry, &st) == 0) {
            return 1;
        }
    }
    return 0;
}

// Replaces whatever list pDisks held. An enumeration that finds no disks is still a success, so
// the caller may get an empty list with true.
bool SpaceDisksList(const SPACE_INFO *pSpace, vlibc::OwnedList *pDisks)
{
    pDisks->reset(VLIBCSzListAlloc(512));
    if (!*pDisks) {
        VLIBC_LOG("Failed to alloc space disks, errno=0x%X", VLIBCErrorCodeGet());
        return false;
    }
    const int count = VEXASpaceDiskEnum(pSpace, pDisks->ptr());
    if (count < 0) {
        VLIBC_LOG("Failed to enum space disks, ret=%d", count);
        return false;
    }
    return true;
}

} // namespace storage::internal
