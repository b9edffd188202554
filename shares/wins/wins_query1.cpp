// The domain state of smb.conf: joined or not, and the realm or workgroup.
#include <cstdio>
#include <cstring>

#include "smb/smb_int.h"
#include "vexa/service.h"
#include "vexa/wins.h"
#include "vlibc/log.h"
#include "vlibc/section.h"

using namespace shares::internal;

// Returns 0 with the name and the joined flag, else -1. pEnabled may be null, and then the service
// is not asked. The outputs are written only after both keys were found, so a failure leaves them
// as they were.
int WINIQuery1(char *szBuf, int cbBuf, int *pJoined, int *pEnabled)
{
    VLIBC_CHECK_ARG(((void *)0) != szBuf, -1);
    VLIBC_CHECK_ARG(0 < cbBuf, -1);
    VLIBC_CHECK_ARG(((void *)0) != pJoined, -1);
    vlibc::OwnedHash hash(VLIBCSzHashAlloc(1024));
    if (!hash) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (VLIBCFileGetSection(kSmbConfPath, kSmbGlobalSection, hash.ptr()) < 0) {
        VLIBC_LOG("VLIBCFileGetSection failed [%X]!!", static_cast<unsigned>(VLIBCErrorCodeGet()));
        return -1;
    }
    const char *security = VLIBCSzHashGetValue(hash.get(), "security");
    if (!security) {
        VLIBC_LOG("key [security] not found or error!!");
        return -1;
    }
    const bool ads = std::strcmp(security, "ads") == 0;
    // Only "ads" selects the realm. With security "user" and workgroup "HOME" the caller gets
    // "HOME" and joined 0; with "domain" it gets the workgroup and joined 1.
    const char *key = ads ? "realm" : "workgroup";
    const char *value = VLIBCSzHashGetValue(hash.get(), key);
    if (!value) {
        VLIBC_LOG("key [%s] not found or error!!", key);
        return -1;
    }
    // A name longer than cbBuf - 1 bytes is cut without an error.
    std::snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", value);
    *pJoined = ads || std::strcmp(security, "domain") == 0 ? 1 : 0;
    if (pEnabled) {
        *pEnabled = VLIBServiceIsEnabled("samba") == 1 ? 1 : 0;
    }
    return 0;
}
