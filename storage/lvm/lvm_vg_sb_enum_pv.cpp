// The physical volumes of one volume group.
#include "lvm_int.h"
#include "vlibc/str.h"

namespace storage::internal {

// Collects the names of a group's physical volumes, one for each non-blank line of vgs output.
// VEXALvmVgSbEnumPv runs the tool and passes its lines here; names pushed before a failure stay on
// the list.
int LvmVgPvNamesParse(const std::vector<std::string> &lines, VLIBC_SZ_LIST **ppPvList)
{
    for (const std::string &line : lines) {
        // The tool indents its lines.
        const std::string name(vlibc::TrimBlank(line));
        if (name.empty()) {
            continue;
        }
        if (VLIBCSzListPush(ppPvList, name.c_str()) < 0) {
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            return -1;
        }
    }
    return 0;
}

} // namespace storage::internal

int VEXALvmVgSbEnumPv(const char *szVgPath, VLIBC_SZ_LIST **ppPvList)
{
    // The list itself must exist already, not just the pointer to it: a null *ppPvList is refused
    // rather than allocated here.
    if (!szVgPath || !ppPvList || !*ppPvList) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const std::vector<std::string> argv = {storage::internal::kVgs, "--noheading", "-o", "pv_name", szVgPath};
    std::vector<std::string> lines;
    if (storage::internal::LvmToolOutput(argv, &lines, " 2>/dev/null", VLIBC_HERE) != 0) {
        return -1;
    }
    return storage::internal::LvmVgPvNamesParse(lines, ppPvList);
}
