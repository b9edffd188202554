// The domain controller and KDC addresses the last join found.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "vlibc/log.h"
#include "wins_int.h"

using namespace shares::internal;

// Returns 1 with the comma-joined list, or -1 when the file cannot be read or held no valid
// address. In the second case the buffer has already been emptied.
int VEXAWinIGetKDCIP(char *szKdcIp, int cbKdcIp)
{
    VLIBC_CHECK_ARG(((void *)0) != szKdcIp, -1);
    VLIBC_CHECK_ARG(0 < cbKdcIp, -1);
    std::string joined;
    int lines = 0;
    if (!KdcListRead(kWinsKdcIpPath, joined, &lines)) {
        VLIBC_LOG_TEXT("%s(%d) open %s failed", __func__, __LINE__, kWinsKdcIpPath);
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    std::memset(szKdcIp, 0, static_cast<size_t>(cbKdcIp));
    // Bounded by the buffer: a cut list still names whole addresses first.
    std::snprintf(szKdcIp, static_cast<size_t>(cbKdcIp), "%s", joined.c_str());
    return lines > 0 ? 1 : -1;
}

// No size is passed, so the caller's buffer must hold VEXA_WINS_PDC_IP_SIZE bytes. Returns 1 with
// the address, -1 when the file does not open, and 255 when its first line is empty or too long.
int VLIBWinsGetPdcIp(char *szPdcIp)
{
    VLIBC_CHECK_ARG(((void *)0) != szPdcIp, -1);
    std::ifstream in(kWinsPdcIpPath);
    if (!in) {
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    std::string line;
    std::getline(in, line);
    line = line.substr(0, line.find_first_of(":\r"));
    if (line.empty()) {
        VLIBC_ERR(VEXA_ERR_WINS_EMPTY_FILE);
        return 255;
    }
    if (line.size() >= VEXA_WINS_PDC_IP_SIZE) {
        VLIBC_ERR(VEXA_ERR_WINS_ADDRESS_LONG);
        return 255;
    }
    std::snprintf(szPdcIp, VEXA_WINS_PDC_IP_SIZE, "%s", line.c_str());
    return 1;
}
