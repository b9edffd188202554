// The physical volumes as "pvs" lists them.
#include <cstdlib>

#include "lvm_int.h"

namespace storage::internal {

// Turns the pvs listing into a list of records, which the caller releases with
// VEXALvmPvSbListFree. VEXALvmPvSbEnum runs the tool, and LvmPvSbListParse reads its lines and
// pushes each record in front, so the list runs opposite to the output. ppList is written only on
// success, as null when no line could be read.
int LvmPvSbListParse(const std::vector<std::string> &lines, LVM_PV_SB_LIST **ppList)
{
    LVM_PV_SB_LIST *pList = nullptr;
    int count = 0;
    for (const std::string &line : lines) {
        LVM_PV_SB *pPv = static_cast<LVM_PV_SB *>(std::calloc(1, sizeof(LVM_PV_SB)));
        if (!pPv) {
            VLIBC_LOG("Failed to calloc, errno=%m");
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            VEXALvmPvSbListFree(pList);
            return -1;
        }
        if (VEXALvmPvParseLine(line.c_str(), pPv) != 0) {
            // An unreadable line is left out of the list and the count without failing the whole
            // listing.
            std::free(pPv);
            continue;
        }
        if (VEXALvmPvSbListPush(&pList, pPv) != 0) {
            // A failed push has not taken the record, so freeing the list would miss it.
            std::free(pPv);
            VEXALvmPvSbListFree(pList);
            return -1;
        }
        ++count;
    }
    *ppList = pList;
    return count;
}

} // namespace storage::internal

int VEXALvmPvSbEnum(LVM_PV_SB_LIST **ppList)
{
    if (!ppList) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // VEXALvmPvParseLine reads these columns by position, 0 to 3, so the order must stay the same
    // in both.
    const std::vector<std::string> argv = {
        storage::internal::kPvs, "--noheading", "-o", "pv_name,vg_name,vg_uuid,pv_count", "--separator", "|"};
    std::vector<std::string> lines;
    if (storage::internal::LvmToolOutput(argv, &lines, " 2>/dev/null", VLIBC_HERE) != 0) {
        return -1;
    }
    return storage::internal::LvmPvSbListParse(lines, ppList);
}
