// One setting line of the NTP daemon's configuration, found by a key text
// that it contains.
#include "time_int.h"
#include "vexa/time_settings.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

namespace services::internal {

namespace {

constexpr int kLineBytes = 128;

unsigned ErrorCode()
{
    return static_cast<unsigned>(VLIBCErrorCodeGet());
}

} // namespace

// A null szLine removes the key's line; otherwise the line found by szKey is replaced, or szLine
// is appended when there is none. szLine should itself contain szKey, or the next update will not
// find it and will add another line.
int TimeConfLineUpdate(const char *szFile, const char *szKey, const char *szLine)
{
    VLIBC_CHECK_ARG(((void *)0) != szKey, -1);
    if (!szLine) {
        if (VLIBCFileSetLine(szFile, szKey, nullptr, 0) < 0) {
            VLIBC_LOG_TEXT("%s (%d) Failed to remove line in ntp.conf (0x%x)", VLIBC_SRC_FILE, __LINE__, ErrorCode());
            return -1;
        }
        return 0;
    }
    char current[kLineBytes];
    // Only the sign of the result matters: negative is an error, positive means replace, zero
    // means append. The text read into current is not used.
    const int found = VLIBCFileGetLine(szFile, szKey, current, sizeof(current), 0);
    if (found < 0) {
        VLIBC_LOG_TEXT("%s (%d) Failed to get line in ntp.conf (0x%x)", VLIBC_SRC_FILE, __LINE__, ErrorCode());
        return -1;
    }
    if (found > 0) {
        // Replacing must report exactly 1, whereas the removal above fails only on a negative
        // result.
        if (VLIBCFileSetLine(szFile, szKey, szLine, 0) != 1) {
            VLIBC_LOG_TEXT("%s (%d) Failed to set line in ntp.conf (0x%x)", VLIBC_SRC_FILE, __LINE__, ErrorCode());
            return -1;
        }
        return 0;
    }
    if (VLIBCFileAddLine(szFile, nullptr, szLine, VLIBC_FILE_LINE_AFTER) != 1) {
        VLIBC_LOG_TEXT("%s (%d) Failed to add line in ntp.conf (0x%x)", VLIBC_SRC_FILE, __LINE__, ErrorCode());
        return -1;
    }
    return 0;
}

} // namespace services::internal

int VLIBTimeUpdateConf(const char *szKey, const char *szLine)
{
    return services::internal::TimeConfLineUpdate(services::internal::kTimeNtpConf, szKey, szLine);
}
