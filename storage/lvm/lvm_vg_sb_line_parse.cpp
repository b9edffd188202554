// One line of "vgs" into a volume-group record.
#include <cstring>

#include "lvm_int.h"

namespace storage::internal {

// Fills a volume-group record from one line of vgs output: name, UUID, size, free size and extent
// size, in that order. VEXALvmVgSbLineParse has the fields parsed first, because the path made
// from the name is what the two volume queries after it are given.
int LvmVgSbFieldsParse(const char *szLine, int cbLine, LVM_VG_SB *pVg)
{
    // The length is only an upper bound: the text ends at the first null, at cbLine bytes or at a
    // newline, whichever comes first.
    std::string_view line(szLine, strnlen(szLine, static_cast<std::size_t>(cbLine)));
    if (const std::size_t nl = line.find('\n'); nl != std::string_view::npos) {
        line = line.substr(0, nl);
    }
    const std::vector<std::string_view> fields = storage::internal::LvmSplitFields(line, " \t|");
    if (fields.size() < 5) {
        VLIBC_LOG_DEBUG("Bad vgs line '%.*s'", static_cast<int>(line.size()), line.data());
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        return -1;
    }
    const std::string name(fields[0]);
    const std::string uuid(fields[1]);
    if (!vlibc::FormatInto(pVg->name, sizeof(pVg->name), "%s", name.c_str()) ||
        !vlibc::FormatInto(pVg->path, sizeof(pVg->path), "/dev/%s", name.c_str()) ||
        !vlibc::FormatInto(pVg->uuid, sizeof(pVg->uuid), "%s", uuid.c_str()) ||
        !storage::internal::LvmParseSize(fields[2], &pVg->size) ||
        !storage::internal::LvmParseSize(fields[3], &pVg->freeSize) ||
        !storage::internal::LvmParseSize(fields[4], &pVg->extentSize)) {
        VLIBC_LOG_DEBUG("Bad vgs line '%.*s'", static_cast<int>(line.size()), line.data());
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        return -1;
    }
    return 0;
}

} // namespace storage::internal

int VEXALvmVgSbLineParse(const char *szLine, int cbLine, LVM_VG_SB *pVg)
{
    if (!szLine || cbLine <= 0 || !pVg) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (storage::internal::LvmVgSbFieldsParse(szLine, cbLine, pVg) != 0) {
        return -1;
    }
    // Their failures show as an empty list, which the enumeration judges.
    VEXALvmVgSbEnumPv(pVg->path, &pVg->pPvList);
    // LvmVgSbListParse checks only the physical volumes, so a failure here still leaves the group
    // accepted, with its logical volumes missing or incomplete.
    VEXALvmVgSbEnumLv(pVg->path, &pVg->pLvList);
    return 0;
}
