// The operations of both chip families that read the chip's info file.
#include <cstring>

#include "ebox_int.h"
#include "vexa/ebox.h"
#include "vlibc/log.h"

namespace {

// cbMin is the smallest buffer accepted: a shorter one gives 0 before the file is read. Otherwise
// the result of VEXAEBoxInfoKeyGet is passed on as it is.
int InfoGet(EBOX_HANDLE *pHandle, const char *szKey, char *szBuf, int cbBuf, int cbMin)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, 0);
    VLIBC_CHECK_ARG(((void *)0) != szBuf, 0);
    VLIBC_CHECK_ARG(cbMin <= cbBuf, 0);
    return VEXAEBoxInfoKeyGet(szKey, pHandle->szInfoFile, szBuf, cbBuf);
}

} // namespace

int VEXAEBoxVendorIdGet(EBOX_HANDLE *pHandle, char *szBuf, int cbBuf)
{
    return InfoGet(pHandle, "vendorid", szBuf, cbBuf, 1);
}

int VEXAEBoxDeviceIdGet(EBOX_HANDLE *pHandle, char *szBuf, int cbBuf)
{
    return InfoGet(pHandle, "deviceid", szBuf, cbBuf, storage::internal::kEBoxKeyBytes);
}

int VEXAEBoxDeviceListGet(EBOX_HANDLE *pHandle, char *szBuf, int cbBuf)
{
    return InfoGet(pHandle, "vexa_device_list", szBuf, cbBuf, storage::internal::kEBoxListBytes);
}

// Writes *pblErrorMode only when the key was read, so on 0 the caller's value is untouched. The
// comparison is exact: "yes" gives 1, while "Yes" or "1" gives 0.
int VEXAEBoxHostInfoErrorProcessGet(EBOX_HANDLE *pHandle, int *pblErrorMode)
{
    VLIBC_CHECK_ARG(((void *)0) != pblErrorMode, 0);
    char value[storage::internal::kEBoxKeyBytes];
    if (InfoGet(pHandle, "error_handle", value, sizeof(value), 1) != 1) {
        return 0;
    }
    *pblErrorMode = std::strcmp(value, "yes") == 0 ? 1 : 0;
    return 1;
}

// The list is read into a local buffer and dropped; the answer is the return value of the read.
int VEXAEBoxHasDeviceList(EBOX_HANDLE *pHandle)
{
    char list[storage::internal::kEBoxListBytes];
    return VEXAEBoxDeviceListGet(pHandle, list, sizeof(list));
}
