// The UUID of a logical volume.
#include "lvm_int.h"
#include "vlibc/str.h"

namespace storage::internal {

// Asks lvs for the lv_uuid column of one device and copies the first line, trimmed, into the
// caller's buffer. VEXALvmLvUuidGet checks the buffer before running the tool; LvmLvUuidParse
// relies on that.
int LvmLvUuidParse(const std::vector<std::string> &lines, char *szBuf, int cbBuf)
{
    if (lines.empty()) {
        // No output counts as success and leaves szBuf as it was.
        return 0;
    }
    const std::string uuid(vlibc::TrimBlank(lines.front()));
    if (!vlibc::FormatInto(szBuf, cbBuf, "%s", uuid.c_str())) {
        // A UUID that does not fit leaves an empty string, not a cut one.
        szBuf[0] = '\0';
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    return 0;
}

} // namespace storage::internal

int VEXALvmLvUuidGet(const char *szDevice, char *szBuf, int cbBuf)
{
    if (!szDevice || !szBuf || cbBuf <= 0) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const std::vector<std::string> argv = {storage::internal::kLvs, "--noheading", "-o", "lv_uuid", szDevice};
    std::vector<std::string> lines;
    if (storage::internal::LvmToolOutput(argv, &lines, "", VLIBC_HERE) != 0) {
        return -1;
    }
    return storage::internal::LvmLvUuidParse(lines, szBuf, cbBuf);
}
