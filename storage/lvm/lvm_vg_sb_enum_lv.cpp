// The logical volumes of one volume group, in the order "vgs" lists them.
#include "lvm_int.h"

namespace storage::internal {

// Lists the logical volumes of one group by asking vgs for name, UUID and size, and appends one
// record for each line to the caller's list. VEXALvmVgSbEnumLv checks the arguments and runs the
// tool, and LvmVgLvListParse fills the records. The first bad line ends the work with -1, but
// records from earlier lines stay on the list, so the caller has to free it after a failure too.
int LvmVgLvListParse(const char *szVgPath, const std::vector<std::string> &lines, LVM_LV_INFO **ppLvList)
{
    for (const std::string &line : lines) {
        const std::vector<std::string_view> fields = LvmSplitFields(line, " \t|");
        if (fields.size() < 3) {
            VLIBC_LOG("Failed to get lv_name lv_uuid from '%s'", line.c_str());
            VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
            return -1;
        }
        LVM_LV_INFO *pLv = VEXALvmLvInfoAlloc();
        if (!pLv) {
            VLIBC_LOG("Failed to alloc lv info for '%s'", line.c_str());
            return -1;
        }
        const std::string name(fields[0]);
        const std::string uuid(fields[1]);
        // The path is built from the group's own: "/dev/vg1" and "lv1" give "/dev/vg1/lv1".
        if (!vlibc::FormatInto(pLv->name, sizeof(pLv->name), "%s", name.c_str()) ||
            !vlibc::FormatInto(pLv->path, sizeof(pLv->path), "%s/%s", szVgPath, name.c_str()) ||
            !vlibc::FormatInto(pLv->uuid, sizeof(pLv->uuid), "%s", uuid.c_str()) ||
            !LvmParseSize(fields[2], &pLv->size)) {
            VLIBC_LOG("Failed to get lv_name lv_uuid from '%s'", line.c_str());
            VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
            // The record is not on the caller's list yet, so nothing else would free it; once
            // appended, it belongs to that list.
            VEXALvmLvInfoListFree(pLv);
            return -1;
        }
        VEXALvmLvInfoListAppend(ppLvList, pLv);
    }
    return 0;
}

} // namespace storage::internal

int VEXALvmVgSbEnumLv(const char *szVgPath, LVM_LV_INFO **ppLvList)
{
    if (!szVgPath || !ppLvList) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // Bytes without a unit suffix leave the size column a bare number for LvmParseSize.
    const std::vector<std::string> argv = {storage::internal::kVgs,
                                           "--noheading",
                                           szVgPath,
                                           "-o",
                                           "lv_name,lv_uuid,lv_size",
                                           "--units",
                                           "b",
                                           "--nosuffix",
                                           "--separator",
                                           "|"};
    std::vector<std::string> lines;
    if (storage::internal::LvmToolOutput(argv, &lines, " 2>/dev/null", VLIBC_HERE) != 0) {
        return -1;
    }
    return storage::internal::LvmVgLvListParse(szVgPath, lines, ppLvList);
}
