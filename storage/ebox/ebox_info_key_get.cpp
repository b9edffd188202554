// The keys of a chip's "vexa_pm_info" that the expansion-unit code reads.
#include <cstring>

#include "ebox_int.h"
#include "vexa/ebox.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

namespace {

// A key of the handle's info file into a buffer of at least 32 bytes.
int HandleKeyGet(EBOX_HANDLE *pHandle, const char *szKey, char *szBuf, int cbBuf)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, 0);
    VLIBC_CHECK_ARG(((void *)0) != szBuf, 0);
    VLIBC_CHECK_ARG(storage::internal::kEBoxKeyBytes <= cbBuf, 0);
    return VEXAEBoxInfoKeyGet(szKey, pHandle->szInfoFile, szBuf, cbBuf);
}

// A key that tells which chip of which unit this is: its absence is logged.
int IdentityKeyGet(EBOX_HANDLE *pHandle, const char *szKey, char *szBuf, int cbBuf)
{
    if (HandleKeyGet(pHandle, szKey, szBuf, cbBuf) != 1) {
        if (pHandle) {
            VLIBC_LOG("Failed to get %s of host %u", szKey, static_cast<unsigned>(pHandle->hostNumber));
        }
        return 0;
    }
    return 1;
}

} // namespace

namespace storage::internal {

bool EBoxParseEmid(std::string_view text, unsigned long &value)
{
    if (text.empty() || text.size() > 9) {
        return false;
    }
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    return true;
}

} // namespace storage::internal

int VEXAEBoxInfoKeyGet(const char *szKey, const char *szFile, char *szBuf, int cbBuf)
{
    VLIBC_CHECK_ARG(((void *)0) != szKey, 0);
    VLIBC_CHECK_ARG(((void *)0) != szFile, 0);
    VLIBC_CHECK_ARG(((void *)0) != szBuf, 0);
    VLIBC_CHECK_ARG(0 < cbBuf, 0);
    // A value that does not fit is no value: a cut device list or model
    // code would name other disks or another model. Nor is one with a NUL
    // byte inside, which would read as another, shorter text.
    const int got = VLIBCFileGetKeyValue(szFile, szKey, szBuf, cbBuf, 0);
    if (got > 1 && std::strlen(szBuf) + 1 == static_cast<size_t>(got)) {
        return 1;
    }
    szBuf[0] = '\0';
    return 0;
}

int VEXAEBoxPortNoGet(EBOX_HANDLE *pHandle, char *szBuf, int cbBuf)
{
    return HandleKeyGet(pHandle, "port_no", szBuf, cbBuf);
}

int VEXAEBoxSataHostGet(EBOX_HANDLE *pHandle, char *szBuf, int cbBuf)
{
    return HandleKeyGet(pHandle, "sata_host", szBuf, cbBuf);
}

int VEXAEBoxHostInfoDeviceEmidGet(EBOX_HANDLE *pHandle, char *szBuf, int cbBuf)
{
    return IdentityKeyGet(pHandle, "EMID", szBuf, cbBuf);
}

int VEXAEBoxHostInfoDeviceUniqueGet(EBOX_HANDLE *pHandle, char *szBuf, int cbBuf)
{
    return IdentityKeyGet(pHandle, "Unique", szBuf, cbBuf);
}
