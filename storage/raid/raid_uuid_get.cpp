// The UUID of an array, from the superblock of its first member.
#include "raid_int.h"

// Looks up the array, takes the first member on its list and copies the UUID from that member's
// superblock. Returns 1 with the UUID, 0 when the lookup reports no array and -1 on failure.
int VEXARaidUuidGet(const char *szPath, char *buf, int cbBuf)
{
    if (!szPath || !buf || cbBuf <= 0) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    RAID_INFO *pRaw = nullptr;
    const int rc = VEXARaidInfoGet(szPath, &pRaw);
    // Takes ownership before rc is checked, so each return below releases the record.
    const vlibc::Owned<RAID_INFO, VEXARaidInfoFree> info(pRaw);
    if (rc < 0) {
        VLIBC_LOG("Failed to get RAID info [%s], ret = %d", szPath, rc);
        return -1;
    }
    if (rc == 0) {
        return 0;
    }
    if (!info.get()->pDisks) {
        VLIBC_ERR(VEXA_ERR_RAID_NO_MEMBERS);
        return -1;
    }
    RAID_SUPERBLOCK superblock{};
    const char *member = info.get()->pDisks->path;
    const int found = VEXARaidSuperblockGet(member, &superblock);
    // A missing superblock becomes -1, because 0 already means no array.
    if (found != 1) {
        VLIBC_LOG("Disk [%s] in RAID [%s] has no RAID superblock, ret=%d", member, szPath, found);
        return -1;
    }
    if (!vlibc::FormatInto(buf, cbBuf, "%s", superblock.uuid)) {
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    return 1;
}
