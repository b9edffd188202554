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
    const char *matchKey = pFilter->szReference ? storage::internal::kVspaceReferenceKey
                                                : storage::internal::kVspaceSpaceKey;
    const char *wanted = pFilter->szReference ? pFilter->szReference : pFilter->szDevice;
    if (!wanted) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    FILE *pLock = nullptr;
    const vlibc::UniqueFile file(VEXAVirtualSpaceLayerOpen(&pLock, "r"));
    if (!file) {
        VLIBC_ERR(VLIBC_ERR_SIGNAL);
        return -1;
    }
    // Released after the file is closed.
    const vlibc::Owned<FILE *, VEXAVirtualSpaceLayerUnlock> lock(&pLock);
    vlibc::OwnedHash hash(VLIBCSzHashAlloc(1024));
    if (!hash) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    vlibc::UniqueMalloc<char> raw;
    std::size_t cbRaw = 0;
    ssize_t len = 0;
    while ((len = getline(raw.ptr(), &cbRaw, file.get())) >= 0) {
        std::string_view key;
        std::string_view entry;
        if (!storage::internal::VspaceLineEntry(std::string_view(raw.get(), static_cast<std::size_t>(len)), &key,
                                                &entry)) {
            continue;
        }
        const std::string text(entry);
        VLIBCSzHashReset(hash.get());
        if (VEXAVirtualSpaceLayerEntryParse(text.c_str(), hash.ptr(), nullptr) != 0) {
            VLIBC_LOG("failed to parse config entry: [%s] " VLIBC_ERR_SUFFIX, text.c_str(), VLIBC_ERR_ARGS);
            VLIBC_ERR(VLIBC_ERR_EXEC);
            return -1;
        }
        const char *value = VLIBCSzHashGetValue(hash.get(), matchKey);
        if (!value || std::strcmp(value, wanted) != 0) {
            continue;
        }
        const char *device = VLIBCSzHashGetValue(hash.get(), kindName);
        if (!device) {
            VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
            return -1;
        }
        if (!vlibc::FormatInto(szBuf, cbBuf, "%s", device)) {
            szBuf[0] = '\0';
            VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
            return -1;
        }
        return 0;
    }
    VLIBC_ERR(VLIBC_ERR_NO_SOURCE);
    return -1;
}
