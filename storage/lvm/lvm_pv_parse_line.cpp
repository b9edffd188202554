// One line of "pvs" into a physical-volume record.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "lvm_int.h"
#include "vlibc/str.h"

int VEXALvmPvParseLine(const char *szLine, LVM_PV_SB *pPv)
{
    if (!szLine || !pPv) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    std::string_view line(szLine);
    if (const std::size_t nl = line.find('\n'); nl != std::string_view::npos) {
        line = line.substr(0, nl);
    }
    // Fields are cut at each "|": a physical volume outside any group has
    // its group's fields empty, and they must keep their places.
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = line.find('|', start);
        fields.emplace_back(vlibc::TrimBlank(line.substr(start, bar - start)));
        if (bar == std::string_view::npos) {
            break;
        }
        start = bar + 1;
    }
    if (fields.size() < 4 || fields[0].empty()) {
        VLIBC_LOG_DEBUG("Bad pvs line '%s'", szLine);
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        return -1;
    }
    *pPv = LVM_PV_SB{};
    bool ok = vlibc::FormatInto(pPv->name, sizeof(pPv->name), "%s", fields[0].c_str()) &&
              vlibc::FormatInto(pPv->vgUuid, sizeof(pPv->vgUuid), "%s", fields[2].c_str());
    // Only the system's own groups are named by path.
    if (ok && fields[1].rfind("vg", 0) == 0) {
        ok = vlibc::FormatInto(pPv->vgPath, sizeof(pPv->vgPath), "/dev/%s", fields[1].c_str());
    }
    if (ok && !fields[3].empty()) {
        char *end = nullptr;
        errno = 0;
        const long count = std::strtol(fields[3].c_str(), &end, 10);
        ok = errno == 0 && *end == '\0' && count >= 0 && count <= 0x7FFFFFFF;
        pPv->pvCount = static_cast<int>(count);
    }
    if (!ok) {
        VLIBC_LOG_DEBUG("Bad pvs line '%s'", szLine);
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        *pPv = LVM_PV_SB{};
        return -1;
    }
    return 0;
}
