// The first logical volume on a physical volume.
#include "lvm_int.h"
#include "vlibc/str.h"

namespace storage::internal {

// Expects rows of "pv:vg:lv:origin" and answers from the first row whose PV matches. The row "
// /dev/md2:vg1:volume_1:" gives "/dev/vg1/volume_1".
int LvmLvpathFind(const std::vector<std::string> &lines, const char *szPvDevice, char *szBuf, int cbBuf)
{
    // The PV field must be the device itself: "/dev/md2" is no prefix
    // match for "/dev/md20".
    for (const std::string &line : lines) {
        const std::size_t pvEnd = line.find(':');
        if (pvEnd == std::string::npos) {
            continue;
        }
        // The tool indents its rows, so the field is trimmed before the exact comparison.
        if (vlibc::TrimBlank(std::string_view(line).substr(0, pvEnd)) != szPvDevice) {
            continue;
        }
        const std::size_t vgEnd = line.find(':', pvEnd + 1);
        if (vgEnd == std::string::npos) {
            VLIBC_LOG("pvg=%s", line.c_str() + pvEnd + 1);
            VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
            return -1;
        }
        // This colon may be missing, in which case the LV name runs to the end of the line; the
        // one after the VG name is required.
        const std::size_t lvEnd = line.find(':', vgEnd + 1);
        const std::string vg(vlibc::TrimBlank(std::string_view(line).substr(pvEnd + 1, vgEnd - pvEnd - 1)));
        const std::string lv(vlibc::TrimBlank(std::string_view(line).substr(
            vgEnd + 1, lvEnd == std::string::npos ? std::string::npos : lvEnd - vgEnd - 1)));
        // A PV in no group, or a row for space no volume uses, has blank names here. The search
        // stops at that row and reports not found.
        if (vg.empty() || lv.empty()) {
            VLIBC_LOG_DEBUG("plv=%s", line.c_str() + vgEnd + 1);
            VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
            return -1;
        }
        if (!vlibc::FormatInto(szBuf, cbBuf, "/dev/%s/%s", vg.c_str(), lv.c_str())) {
            // A cut-off path could name another device, so none is left in the buffer.
            szBuf[0] = '\0';
            VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
            return -1;
        }
        return 0;
    }
    VLIBC_LOG_DEBUG("szBuf=%s", szPvDevice);
    VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
    return -1;
}

} // namespace storage::internal

int VEXALvmGetLvpath(const char *szPvDevice, char *szBuf, int cbBuf)
{
    if (!szPvDevice || !szBuf || cbBuf <= 0) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // The column order and the ":" separator are what LvmLvpathFind splits on, so they change only
    // together with it. The origin column is not read; its separator just ends the LV name.
    const std::vector<std::string> argv = {storage::internal::kPvs, "-o",          "pv_name,vg_name,lv_name,origin",
                                           "--noheading",           "--separator", ":"};
    std::vector<std::string> lines;
    if (storage::internal::LvmToolOutput(argv, &lines, "", VLIBC_HERE) != 0) {
        return -1;
    }
    return storage::internal::LvmLvpathFind(lines, szPvDevice, szBuf, cbBuf);
}
