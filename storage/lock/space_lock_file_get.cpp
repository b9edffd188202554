// The lock file of each space lock.
#include "vexa/lock.h"

namespace {

struct LockRow {
    int bit;
    const char *file;
};

// The row order is the one other programs of the appliance know; the last
// row ends the table.
constexpr LockRow kLocks[] = {
    {SPACE_LOCK_BATCH, "/tmp/space/lock/action_batch.lock"},
    {SPACE_LOCK_SERVICE, "/tmp/space/lock/action_service.lock"},
    {SPACE_LOCK_LVM_VG, "/tmp/space/lock/action_lvm_vg.lock"},
    {SPACE_LOCK_ISCSI_PROGRESS, "/tmp/space/lock/action_iscsi_progress.lock"},
    {SPACE_LOCK_ISCSI_LUN_CONF, "/tmp/space/lock/action_iscsi_lun_conf.lock"},
    {SPACE_LOCK_ISCSI_TRG_CONF, "/tmp/space/lock/action_iscsi_trg_conf.lock"},
    {SPACE_LOCK_ISCSI_MAPPING_CONF, "/tmp/space/lock/action_iscsi_mapping_conf.lock"},
    {SPACE_LOCK_ISCSI_ACL_CONF, "/tmp/space/lock/action_iscsi_acl_conf.lock"},
    {SPACE_LOCK_LUNBKPFILE_CONF, "/tmp/space/lock/action_lunbkpfile_conf.lock"},
    {SPACE_LOCK_ISCSI_FAMILY_CONF, "/tmp/space/lock/action_iscsi_family_conf.lock"},
    {SPACE_LOCK_ISCSI_SNAPSHOT_PROGRESS, "/tmp/space/lock/action_iscsi_snapshot_progress.lock"},
    {0, nullptr},
};

} // namespace

const char *VEXASpaceLockFileGet(int iLockBit)
{
    // By equality: a mask of two bits names no lock.
    for (const LockRow *row = kLocks; row->bit != 0; ++row) {
        if (row->bit == iLockBit) {
            return row->file;
        }
    }
    return nullptr;
}
