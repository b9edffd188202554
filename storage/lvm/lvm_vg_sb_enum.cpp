// The volume groups as "vgs" lists them, each with its physical and logical
// volumes.
#include <cstdlib>
#include <cstring>

#include "lvm_int.h"

namespace storage::internal {

// Turns the text printed by vgs into a linked list of volume-group records, one node for each
// accepted line. VEXALvmVgSbEnum runs the tool and passes its lines here with VEXALvmVgSbLineParse
// as the parser, which queries each group again for its physical and logical volumes. A line the
// parser rejects is dropped and the loop goes on, whereas a failed allocation or a group without
// physical volumes frees the whole list and returns -1.
int LvmVgSbListParse(const std::vector<std::string> &lines, const LvmVgLineParseFn &parseLine, LVM_VG_SB_LIST **ppList)
{
    LVM_VG_SB_LIST *pList = nullptr;
    int count = 0;
    for (const std::string &line : lines) {
        LVM_VG_SB *pVg = VEXALvmVgSbAlloc();
        if (!pVg) {
            VLIBC_LOG("Failed to calloc for '%s', errno=%m", line.c_str());
            VEXALvmVgSbListFree(pList);
            return -1;
        }
        if (parseLine(line, pVg) != 0) {
            VEXALvmVgSbFree(pVg);
            continue;
        }
        // A group whose disks cannot be named would be taken for an empty
        // one and its disks for free ones.
        if (pVg->pPvList->count == 0) {
            VLIBC_LOG("Failed to get pv by doing '%s'", line.c_str());
            VLIBC_ERR(VLIBC_ERR_CHILD);
            VEXALvmVgSbFree(pVg);
            VEXALvmVgSbListFree(pList);
            return -1;
        }
        LVM_VG_SB_LIST *pNode = static_cast<LVM_VG_SB_LIST *>(std::calloc(1, sizeof(LVM_VG_SB_LIST)));
        if (!pNode) {
            VLIBC_LOG_DEBUG("Failed to calloc for '%s', errno=%m", line.c_str());
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            VEXALvmVgSbFree(pVg);
            VEXALvmVgSbListFree(pList);
            return -1;
        }
        pNode->pVg = pVg;
        // Nodes go in at the head, so the list runs against the tool's order: lines A, B, C give
        // C, B, A.
        pNode->pNext = pList;
        pList = pNode;
        ++count;
    }
    // With no group found the caller's pointer keeps its old value, so it must be set to null
    // beforehand if it is read after a return of 0.
    if (count > 0) {
        *ppList = pList;
    }
    return count;
}

} // namespace storage::internal

int VEXALvmVgSbEnum(LVM_VG_SB_LIST **ppList)
{
    if (!ppList) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (!VEXALvmIsSupported()) {
        return 0;
    }
    const std::vector<std::string> argv = {
        storage::internal::kVgs, "--noheading", "-o",     "vg_name,vg_uuid,vg_size,vg_free,vg_extent_size",
        "--separator",           "|",           "--unit", "b"};
    std::vector<std::string> lines;
    if (storage::internal::LvmToolOutput(argv, &lines, " 2>/dev/null", VLIBC_HERE) != 0) {
        return -1;
    }
    return storage::internal::LvmVgSbListParse(
        lines,
        [](const std::string &line, LVM_VG_SB *pVg) {
            return VEXALvmVgSbLineParse(line.c_str(), static_cast<int>(line.size() + 1), pVg);
        },
        ppList);
}
