// Filling a per-disk block: from a space (with a new array), from the
// values of a new space, with other arrays, from a volume's device path, or
// the default block.
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "sblock_int.h"
#include "vexa/raid.h"
#include "vexa/space.h"
#include "vlibc/error_state.h"
#include "vlibc/format.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace {

// A field of the request into the block's field of the same size; a text
// without its NUL is refused rather than cut.
template <std::size_t N> bool CopyField(char (&dst)[N], const char (&src)[N])
{
    // The precision stops the read at N bytes even when src has no NUL. With N = 8, seven
    // characters and their NUL fit, while eight characters without a NUL would need a ninth byte
    // and give false.
    return vlibc::FormatInto(dst, N, "%.*s", static_cast<int>(N), src);
}

// False means only that the list was null. A failed container lookup makes VEXASpaceIsCrossEbox
// return 0, so it is stored as "not crossing" and still gives true.
bool CrossEboxSet(const VLIBC_SZ_LIST *pDisks, VEXA_BLOCK *pBlock)
{
    if (!pDisks) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return false;
    }
    pBlock->crossEbox = VEXASpaceIsCrossEbox(pDisks);
    return true;
}

// The UUID of an array appended to the block's list: false when it cannot
// be read.
bool ArrayUuidAppend(const char *szArray, VEXA_BLOCK *pBlock)
{
    char uuid[VEXA_BLOCK_UUID_SIZE] = "";
    const int rc = VEXARaidUuidGet(szArray, uuid, sizeof(uuid));
    if (rc != 1) {
        VLIBC_LOG("Failed to get RAID UUID: ret = %d", rc);
        return false;
    }
    if (VLIBCSzListPush(&pBlock->pArrayUuids, uuid) < 0) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return false;
    }
    return true;
}

// Replaces the block's UUIDs instead of adding to them. A null source leaves the list empty and
// counts as success, and a failed push leaves a partial copy behind.
bool ListCopy(const VLIBC_SZ_LIST *pFrom, VEXA_BLOCK *pBlock)
{
    VLIBCSzListReset(pBlock->pArrayUuids);
    for (int i = 0; pFrom && i < pFrom->count; ++i) {
        if (VLIBCSzListPush(&pBlock->pArrayUuids, VLIBCSzListGet(pFrom, i)) < 0) {
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            return false;
        }
    }
    return true;
}

// With lvm off only the flag is cleared; vgPath, vgUuid and designedPvCount keep what the block
// already held. False means a text did not fit its field, and the callers set the error code.
bool LvmFromRequest(const SPACE_BLOCK_REQUEST &r, VEXA_BLOCK *pBlock)
{
    if (!r.lvm) {
        pBlock->lvm = 0;
        return true;
    }
    pBlock->lvm = 1;
    pBlock->designedPvCount = r.designedPvCount;
    return CopyField(pBlock->vgPath, r.vgPath) && CopyField(pBlock->vgUuid, r.vgUuid);
}

// Asked only when no block was found on the disks; a block that was found keeps the id it has.
bool NeedsReuseId(const SPACE_INFO &space)
{
    switch (space.spaceType) {
    case SPACE_TYPE_VOLUME:
    case SPACE_TYPE_LUN:
        // A volume or LUN of a pool is known through the pool's block.
        return std::strcmp(space.path, space.devicePath) == 0;
    case SPACE_TYPE_POOL:
    case SPACE_TYPE_UNUSED:
        return true;
    default:
        return false;
    }
}

// Prefers the block already on the space's disks and builds one from pSpace only when none is
// found. A new array, if named, is then added to either result. The disk list is gathered first
// because the new array's members are appended to it for the enclosure check.
int FromSpace(const SPACE_BLOCK_REQUEST &r, VEXA_BLOCK *pBlock)
{
    const SPACE_INFO *pSpace = r.pSpace;
    if (!pSpace) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    vlibc::OwnedList disks;
    if (!storage::internal::SpaceDisksList(pSpace, &disks)) {
        return -1;
    }
    const int found = VEXASpaceBlockGet(pSpace, pBlock);
    if (found < 0) {
        return -1;
    }
    // VEXASpaceBlockGet resets or reads over the whole block, including the magic set by
    // VEXASpaceBlockInit, so it has to be written again here.
    std::memcpy(pBlock->magic, storage::internal::kBlockMagic, std::strlen(storage::internal::kBlockMagic) + 1);
    // Zero means that no block was read, so its fields are filled from the space. With 1 the
    // values read from disk stand, even where pSpace differs.
    if (found == 0) {
        pBlock->spaceType = pSpace->spaceType;
        const LVM_VG_INFO *pVg = pSpace->pVgInfo;
        pBlock->lvm = pVg ? 1 : 0;
        if (pVg && (!vlibc::FormatInto(pBlock->vgPath, sizeof(pBlock->vgPath), "%s", pVg->path) ||
                    !vlibc::FormatInto(pBlock->vgUuid, sizeof(pBlock->vgUuid), "%s", pVg->uuid))) {
            VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
            return -1;
        }
        pBlock->designedPvCount = pVg ? pVg->designedPvCount : 0;
        if (!vlibc::FormatInto(pBlock->reference, sizeof(pBlock->reference), "%s", pSpace->reference)) {
            VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
            return -1;
        }
        for (const RAID_LIST *pNode = pSpace->pRaidList; pNode; pNode = pNode->pNext) {
            // An array whose UUID cannot be read is left out of the block.
            if (pNode->pInfo) {
                ArrayUuidAppend(pNode->pInfo->path, pBlock);
            }
        }
        // Zero is the only success here: without an unused id the whole fill fails.
        if (NeedsReuseId(*pSpace) &&
            VEXASpaceReuseIdUnusedGet(pBlock->reuseSpaceId, sizeof(pBlock->reuseSpaceId)) != 0) {
            return -1;
        }
    }
    if (r.szNewArrayPath) {
        RAID_INFO *pRaid = nullptr;
        if (VEXARaidInfoGet(r.szNewArrayPath, &pRaid) <= 0 || !pRaid) {
            VLIBC_LOG("Failed to get RAID [%s] info", r.szNewArrayPath);
            return -1;
        }
        // Takes ownership at once, so the array info is freed on each return below.
        const vlibc::Owned<RAID_INFO, VEXARaidInfoFree> raid(pRaid);
        for (const RAID_DISK *pDisk = pRaid->pDisks; pDisk; pDisk = pDisk->pNext) {
            if (VLIBCSzListPush(disks.ptr(), pDisk->path) < 0) {
                VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
                return -1;
            }
        }
        // By now the list holds the space's disks and the new array's members, so the answer
        // covers the space as it will be after the array joins.
        pBlock->crossEbox = VEXASpaceIsCrossEbox(disks.get());
        // The new array counts as one more physical volume: a block designed for 1 becomes 2, and
        // the UUID appended next belongs to it.
        ++pBlock->designedPvCount;
        if (!ArrayUuidAppend(r.szNewArrayPath, pBlock)) {
            return -1;
        }
    }
    pBlock->version = VEXA_BLOCK_VERSION_MAX;
    return 0;
}

// Builds the block from the request alone, without reading any disk for an existing one. UUIDs are
// appended to whatever the list already holds, so the caller should pass a block with an empty
// list.
int FromValues(const SPACE_BLOCK_REQUEST &r, VEXA_BLOCK *pBlock)
{
    pBlock->spaceType = r.spaceType;
    pBlock->cacheMode = r.cacheMode;
    if (!CopyField(pBlock->reference, r.reference) || !CopyField(pBlock->description, r.description) ||
        !CopyField(pBlock->reuseSpaceId, r.reuseSpaceId) || !CopyField(pBlock->cacheUuid, r.cacheUuid)) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (!CrossEboxSet(r.pDiskList, pBlock)) {
        return -1;
    }
    // Without lvm in the request the block's LVM fields are not touched, not even the flag.
    if (r.lvm && !LvmFromRequest(r, pBlock)) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    for (int i = 0; r.pArrayPathList && i < r.pArrayPathList->count; ++i) {
        // One unreadable array fails the call here, whereas filling from a space merely leaves
        // such an array out.
        if (!ArrayUuidAppend(VLIBCSzListGet(r.pArrayPathList, i), pBlock)) {
            return -1;
        }
    }
    pBlock->version = VEXA_BLOCK_VERSION_MAX;
    return 0;
}

// Changes only the UUID list, the enclosure flag and the version, so a block filled earlier keeps
// its other fields. The UUIDs are taken from the request as they are; no array is queried.
int Arrays(const SPACE_BLOCK_REQUEST &r, VEXA_BLOCK *pBlock)
{
    if (!r.pArrayList || !r.pDiskList) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (!ListCopy(r.pArrayList, pBlock) || !CrossEboxSet(r.pDiskList, pBlock)) {
        return -1;
    }
    pBlock->version = VEXA_BLOCK_VERSION_MAX;
    return 0;
}

// The number at the start of the text, whatever follows it: the VG of
// "/dev/vg1/lv" is 1. False without a digit there or past an int.
bool LeadingNumber(const char *szText, int *pN)
{
    // The digit test comes first because from_chars would accept a leading minus sign. The cast
    // keeps isdigit defined for bytes that are negative as char, and a number too large for an int
    // comes back as an error in ec.
    return std::isdigit(static_cast<unsigned char>(*szText)) &&
           std::from_chars(szText, szText + std::strlen(szText), *pN).ec == std::errc{};
}

// The volume a device stands for: VG N is "/volume" N (N - 999 for the
// VGs numbered from 1000 on); array N is "/volume" N - 1 below 101, else
// "/volumeX" N - 100.
int FromDevice(const SPACE_BLOCK_REQUEST &r, VEXA_BLOCK *pBlock)
{
    pBlock->spaceType = SPACE_TYPE_VOLUME;
    if (!LvmFromRequest(r, pBlock)) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (!CrossEboxSet(r.pDiskList, pBlock)) {
        return -1;
    }
    // A null path becomes an empty text, which matches neither prefix: the reference then stays as
    // it was and the call can still succeed.
    const char *dev = r.szDevicePath ? r.szDevicePath : "";
    int n = 0;
    bool ok = true;
    if (std::strncmp(dev, "/dev/vg", 7) == 0) {
        if (!LeadingNumber(dev + 7, &n)) {
            VLIBC_LOG("Bad VG path: [%s]", dev);
            VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
            return -1;
        }
        // So /dev/vg5 gives "/volume5" and /dev/vg1000 gives "/volume1".
        ok = vlibc::FormatInto(pBlock->reference, sizeof(pBlock->reference), "/volume%d", n > 999 ? n - 999 : n);
    } else if (std::strncmp(dev, "/dev/md", 7) == 0) {
        if (!LeadingNumber(dev + 7, &n)) {
            VLIBC_LOG("Bad RAID path: [%s]", dev);
            VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
            return -1;
        }
        // So /dev/md2 gives "/volume1", /dev/md100 gives "/volume99" and /dev/md101 gives
        // "/volumeX1".
        ok = n < 101 ? vlibc::FormatInto(pBlock->reference, sizeof(pBlock->reference), "/volume%d", n - 1)
                     : vlibc::FormatInto(pBlock->reference, sizeof(pBlock->reference), "/volumeX%d", n - 100);
    }
    if (!ok || !ListCopy(r.pArrayList, pBlock)) {
        return -1;
    }
    // A block left at version 0 would read back as no block at all.
    pBlock->version = VEXA_BLOCK_VERSION_MAX;
    return 0;
}

} // namespace

// Dispatches on the request's kind after checking that the block has its UUID list, which the
// fillers push into. Returns 0 or -1; after -1 the block may be partly filled and should not be
// written to disks.
int VEXASpaceBlockInit(const SPACE_BLOCK_REQUEST *pRequest, VEXA_BLOCK *pBlock)
{
    if (!pRequest || !pBlock || !pBlock->pArrayUuids) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    std::memcpy(pBlock->magic, storage::internal::kBlockMagic, std::strlen(storage::internal::kBlockMagic) + 1);
    switch (pRequest->kind) {
    case SPACE_BLOCK_FROM_SPACE:
        return FromSpace(*pRequest, pBlock);
    case SPACE_BLOCK_FROM_VALUES:
        return FromValues(*pRequest, pBlock);
    case SPACE_BLOCK_ARRAYS:
        return Arrays(*pRequest, pBlock);
    case SPACE_BLOCK_FROM_DEVICE:
        return FromDevice(*pRequest, pBlock);
    case SPACE_BLOCK_DEFAULT:
        // The sizeof counts the NUL, so 9 bytes are copied. Fields not set in this case, such as
        // the UUID list, keep what the caller's block held.
        std::memcpy(pBlock->reference, "/volume1", sizeof("/volume1"));
        pBlock->spaceType = SPACE_TYPE_VOLUME;
        pBlock->crossEbox = 0;
        pBlock->version = VEXA_BLOCK_VERSION_MAX;
        return 0;
    default:
        VLIBC_LOG("Bad parameters: kind=%d", pRequest->kind);
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
}
