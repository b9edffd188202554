// The base device of the space that a layer device belongs to.
#include <cstring>
#include <string>

#include "vspace_int.h"

int VEXAVirtualSpaceLayerSpacepathGet(const char *szLayerDevice, char *szBuf, int cbBuf)
{
    if (!szLayerDevice || !szBuf || cbBuf <= 0) {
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
    const vlibc::Owned<FILE *, VEXAVirtualSpaceLayerUnlock> lock(&pLock);
    vlibc::OwnedHash hash(VLIBCSzHashAlloc(1024));
    vlibc::OwnedList keys(VLIBCSzListAlloc(512));
    if (!hash || !keys) {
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
            continue;
        }
        const char *base = VLIBCSzHashGetValue(hash.get(), storage::internal::kVspaceSpaceKey);
        if (!base) {
            continue;
        }
        VLIBCSzListReset(keys.get());
        if (VLIBCSzHashEnumKey(hash.get(), keys.ptr()) < 0) {
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            return -1;
        }
        for (int i = 0; i < keys->count; ++i) {
            const char *value = VLIBCSzHashGetValue(hash.get(), VLIBCSzListGet(keys.get(), i));
            if (value && std::strcmp(value, szLayerDevice) == 0) {
                if (!vlibc::FormatInto(szBuf, cbBuf, "%s", base)) {
                    szBuf[0] = '\0';
                    VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
                    return -1;
                }
                return 0;
            }
        }
    }
    VLIBC_ERR(VLIBC_ERR_NO_SOURCE);
    return -1;
}
