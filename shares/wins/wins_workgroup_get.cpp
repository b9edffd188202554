// The workgroup of smb.conf.
#include "smb/smb_int.h"
#include "vexa/wins.h"
#include "vlibc/log.h"
#include "vlibc/section.h"

using namespace shares::internal;

// Copies the workgroup key from the global section of smb.conf into the caller's buffer; a lookup
// result other than 0 is logged and becomes -1.
int VLIBWinsWorkgroupGet(char *szBuf, int cbBuf)
{
    VLIBC_CHECK_ARG(((void *)0) != szBuf, -1);
    VLIBC_CHECK_ARG(0 < cbBuf, -1);
    if (VLIBCFileGetSectionValue(kSmbConfPath, kSmbGlobalSection, "workgroup", szBuf, cbBuf) != 0) {
        VLIBC_LOG("Failed to get workgroup information.");
        return -1;
    }
    return 0;
}
