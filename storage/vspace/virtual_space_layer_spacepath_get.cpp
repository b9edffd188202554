// The base device of the space that a layer device belongs to.
#include <cstring>
#include <string>

#include "vspace_int.h"

// Compares the device with the values of each status file entry until one matches, and returns
// that entry's base device. Lines that cannot be parsed are skipped, and no match at all is
// VLIBC_ERR_NO_SOURCE.
int VEXAVirtualSpaceLayerSpacepathGet(const char *szLayerDevice, char *szBuf, int cbBuf)
{
    if (!szLayerDevice || !szBuf || cbBuf <= 0) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    vlibc::OwnedList keys(VLIBCSzListAlloc(512));
    if (!keys) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    std::string base;
    // Stopping the scan for an error gives the same result, 1, as stopping it for a match; this
    // flag tells them apart.
    bool failed = false;
    const int rc = storage::internal::VspaceScan(
        [&](std::string_view, const VLIBC_SZ_HASH *pHash) {
            const char *space = VLIBCSzHashGetValue(pHash, storage::internal::kVspaceSpaceKey);
            if (!space) {
                return true;
            }
            // The list is reused, so the keys of the entry before are dropped first.
            VLIBCSzListReset(keys.get());
            if (VLIBCSzHashEnumKey(pHash, keys.ptr()) < 0) {
                failed = true;
                return false;
            }
            for (int i = 0; i < keys->count; ++i) {
                // The SPACE item is compared like the others, so a base device finds itself.
                const char *value = VLIBCSzHashGetValue(pHash, VLIBCSzListGet(keys.get(), i));
                if (value && std::strcmp(value, szLayerDevice) == 0) {
                    base = space;
                    return false;
                }
            }
            return true;
        },
        false);
    if (rc < 0) {
        return -1;
    }
    if (failed) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (rc == 0) {
        VLIBC_ERR(VLIBC_ERR_NO_SOURCE);
        return -1;
    }
    if (!vlibc::FormatInto(szBuf, cbBuf, "%s", base.c_str())) {
        szBuf[0] = '\0';
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    return 0;
}
