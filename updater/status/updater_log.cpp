// The update log: one time-stamped line per event, kept small.
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <string>

#include "updt/status.h"
#include "vlibc/error_state.h"

void UPDTLogWrite(const char *szText)
{
    if (!szText) {
        return;
    }
    // Stays empty if the local time cannot be had; the line then starts with the tab.
    char stamp[64] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local;
    if (localtime_r(&now, &local)) {
        std::strftime(stamp, sizeof(stamp), "%Y/%m/%d %H:%M:%S", &local);
    }
    std::string line = stamp;
    line += '\t';
    line += szText;
    VLIBCErrorLogSet(SZF_UPDT_LOG, line.c_str());
}

// Gives -1 when the log cannot be examined, which includes a log not yet created, and otherwise 0
// or the result of the reset. A log of exactly the maximum size is kept.
int UPDTLogRotate(void)
{
    struct stat st;
    if (stat(SZF_UPDT_LOG, &st) != 0) {
        return -1;
    }
    if (st.st_size > static_cast<off_t>(UPDT_LOG_MAX_SIZE)) {
        return VLIBCErrorLogReset(SZF_UPDT_LOG);
    }
    return 0;
}
