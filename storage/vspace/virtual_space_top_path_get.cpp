// The device of the top-most layer of an entry, and the device of one
// layer kind.
#include "vspace_int.h"

int VEXAVirtualSpaceTopPathGet(const VLIBC_SZ_HASH *pHash, char *szBuf, int cbBuf)
{
    if (!pHash || !szBuf || cbBuf <= 0) {
        VLIBC_LOG("BAD PARAMETERS");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // The table lists the kinds from the base device upward: the last one
    // present is the device that is mounted.
    const char *top = nullptr;
    for (const VSPACE_IMPL *pRow = storage::internal::VspaceImplTable(); pRow->kind != 0; ++pRow) {
        const char *value = VLIBCSzHashGetValue(pHash, pRow->szName);
        if (value && *value) {
            top = value;
        }
    }
    if (top && !vlibc::FormatInto(szBuf, cbBuf, "%s", top)) {
        szBuf[0] = '\0';
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    return 0;
}

int VEXAVirtualSpaceImplPathGet(const VLIBC_SZ_HASH *pHash, int kind, char *szBuf, int cbBuf)
{
    if (!pHash || !szBuf || cbBuf <= 0) {
        VLIBC_LOG("BAD PARAMETERS");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const char *name = VEXAVirtualSpaceImplNameGet(kind);
    if (!name) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const char *value = VLIBCSzHashGetValue(pHash, name);
    if (!value) {
        VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
        return -1;
    }
    if (!vlibc::FormatInto(szBuf, cbBuf, "%s", value)) {
        szBuf[0] = '\0';
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    return 0;
}
