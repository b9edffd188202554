// Space locks: system-wide locks over changes to storage spaces that other
// programs of the appliance may make at the same time (LVM volume groups,
// iSCSI configuration, batch actions). Each is a SysV semaphore keyed by a
// lock file under "/tmp/space/lock"; holding it means having lowered it from
// 1 to 0 with undo, so the kernel releases the lock of a holder that dies.
// A lock is not re-entrant: take each once and release it on every path.
#pragma once

// The locks, one bit each; a call takes exactly one.
enum : int {
    SPACE_LOCK_BATCH = 0x1,
    SPACE_LOCK_LVM_VG = 0x2, // the storage manager's lock over LVM volume groups
    SPACE_LOCK_ISCSI_PROGRESS = 0x4,
    SPACE_LOCK_ISCSI_LUN_CONF = 0x8,
    SPACE_LOCK_ISCSI_TRG_CONF = 0x10,
    SPACE_LOCK_ISCSI_MAPPING_CONF = 0x20,
    SPACE_LOCK_ISCSI_ACL_CONF = 0x40,
    SPACE_LOCK_SERVICE = 0x80,
    SPACE_LOCK_LUNBKPFILE_CONF = 0x100,
    SPACE_LOCK_ISCSI_FAMILY_CONF = 0x200,
    SPACE_LOCK_ISCSI_SNAPSHOT_PROGRESS = 0x400,
};

enum : int {
    SPACE_LOCK_NO_LIMIT = -1, // wait as long as it takes
};

extern "C" {

// The semaphore id of the held lock, or -1 (VLIBC_ERR_BAD_ARGUMENT for a bit that names no
// lock, VLIBC_ERR_TIMEOUT when iSecTimeout seconds passed).
int VEXASpaceLock(int iLockBit, int iSecTimeout);
// Releases a lock taken by VEXASpaceLock: 0 or -1 (VLIBC_ERR_BAD_ARGUMENT for a negative id).
int VEXASpaceUnlock(int iSemId);
// The lock file of the bit, or NULL.
const char *VEXASpaceLockFileGet(int iLockBit);
}
