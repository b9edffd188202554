// The device of one layer kind of a space, found in the status file by the
// space's reference or base device.
#include <cstring>
#include <string>

#include "vspace_int.h"

int VEXAVirtualSpaceLayerPathGet(const VSPACE_LAYER_FILTER *pFilter, int kind, char *szBuf, int cbBuf)
{
    if (!pFilter || !szBuf || cbBuf <= 0) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const char *kindName = VEXAVirtualSpaceImplNameGet(kind);
    if (!kindName) {
        VLIBC_LOG("Unknown vspace type: %d ", kind);
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const char *matchKey =
        pFilter->szReference ? storage::internal::kVspaceReferenceKey : storage::internal::kVspaceSpaceKey;
    const char *wanted = pFilter->szReference ? pFilter->szReference : pFilter->szDevice;
    if (!wanted) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // The first entry of the space decides, with its device of the kind or
    // without one.
    bool matched = false;
    std::string device;
    bool hasKind = false;
    const int rc = storage::internal::VspaceScan(
        [&](std::string_view, const VLIBC_SZ_HASH *pHash) {
            const char *value = VLIBCSzHashGetValue(pHash, matchKey);
            if (!value || std::strcmp(value, wanted) != 0) {
                return true;
            }
            matched = true;
            if (const char *found = VLIBCSzHashGetValue(pHash, kindName)) {
                hasKind = true;
                device = found;
            }
            return false;
        },
        true);
    if (rc < 0) {
        return -1;
    }
    if (!matched) {
        VLIBC_ERR(VLIBC_ERR_NO_SOURCE);
        return -1;
    }
    if (!hasKind) {
        VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
        return -1;
    }
    if (!vlibc::FormatInto(szBuf, cbBuf, "%s", device.c_str())) {
        szBuf[0] = '\0';
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    return 0;
}
