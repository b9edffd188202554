// Removing every volume group and physical volume found on the appliance's
// own disks (internal bays, eSATA, expansion units and USB).
#include <cstring>

#include "lvm_int.h"
#include "vexa/external.h"

namespace {

// Real teardowns need two or three rounds; the bound stops a PV that
// pvremove reports removed while the listing keeps showing it, which would
// keep the rounds going for ever.
constexpr int kMaxRounds = 10;

} // namespace

int VEXALvmInternalVgRemoveAll(void)
{
    // Rounds until one removes nothing: a group removed in one round may
    // free physical volumes that only the next listing shows.
    for (int round = 0; round < kMaxRounds; ++round) {
        if (VEXALvmPvscan() != 0) {
            return -1;
        }
        LVM_PV_SB_LIST *pList = nullptr;
        if (VEXALvmPvSbEnum(&pList) < 0) {
            return -1;
        }
        const vlibc::Owned<LVM_PV_SB_LIST, VEXALvmPvSbListFree> owner(pList);
        int removed = 0;
        for (const LVM_PV_SB_LIST *pNode = pList; pNode; pNode = pNode->pNext) {
            const LVM_PV_SB *pPv = pNode->pPv;
            const DISK_PORT_TYPE port = VEXAExternalDiskPortCheck(pPv->name);
            if (port < DISK_PORT_INTERNAL || port > DISK_PORT_USB) {
                continue;
            }
            if (std::strncmp(pPv->vgPath, "/dev/vg", std::strlen("/dev/vg")) == 0) {
                VEXALvmRemove(pPv->vgPath, nullptr);
            }
            if (VEXALvmPvRemove(pPv->name) == 0) {
                ++removed;
            }
        }
        if (removed == 0) {
            return 0;
        }
    }
    VLIBC_LOG("Reach PV remove round limit: PVs still listed after %d rounds", kMaxRounds);
    return -1;
}
