// One space's entry of a status file, found by its key or by the space's
// base device, read under the shared layer lock.
#include <cstring>
#include <string>

#include "vlibc/file.h"
#include "vspace_int.h"

namespace {

constexpr std::size_t kMaxKey = 511;
constexpr std::size_t kMaxEntry = 1023;

// The base device of an entry text: the value of its SPACE item.
std::string_view BaseDeviceOf(std::string_view entry)
{
    constexpr std::string_view kItem = "SPACE:";
    std::size_t start = 0;
    while (start <= entry.size()) {
        std::size_t comma = entry.find(',', start);
        if (comma == std::string_view::npos) {
            comma = entry.size();
        }
        const std::string_view item = entry.substr(start, comma - start);
        if (item.rfind(kItem, 0) == 0) {
            return item.substr(kItem.size());
        }
        start = comma + 1;
    }
    return {};
}

// 0 with the key and entry of the first line whose base device is the one
// wanted; -1 (VLIBC_ERR_NOT_FOUND none, VLIBC_ERR_OPEN the file cannot be read).
int FindByDevice(const char *szFile, const char *szDevice, std::string *pKey, std::string *pEntry)
{
    vlibc::UniqueFile file = storage::internal::VspaceOpenTrusted(szFile, "r");
    if (!file) {
        VLIBC_LOG("failed to fopen [%s], errno=%m", szFile);
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    vlibc::UniqueMalloc<char> raw;
    std::size_t cbRaw = 0;
    ssize_t len = 0;
    while ((len = getline(raw.ptr(), &cbRaw, file.get())) >= 0) {
        const std::string_view line(raw.get(), static_cast<std::size_t>(len));
        std::string_view key;
        std::string_view entry;
        if (!storage::internal::VspaceLineEntry(line, &key, &entry) || key.size() > kMaxKey ||
            entry.size() > kMaxEntry) {
            continue;
        }
        const std::string_view device = BaseDeviceOf(entry);
        if (!device.empty() && device == szDevice) {
            pKey->assign(key);
            pEntry->assign(entry);
            return 0;
        }
    }
    VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
    return -1;
}

} // namespace

int VEXAVirtualSpaceLayerGet(const char *szFile, const VSPACE_LAYER_KEY *pKey, VLIBC_SZ_HASH **ppHash,
                             VSPACE_LAYER_ENTRY **ppList)
{
    if (!szFile || !pKey || (!pKey->szUuid && !pKey->szDevice) || (ppHash && !*ppHash)) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // No file, or none of the system's: the space has no layers recorded.
    if (storage::internal::VspaceFileTrust(szFile) != storage::internal::VspaceTrust::Trusted) {
        VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
        return -1;
    }
    storage::internal::VspaceLock lock;
    if (lock.Take(VSPACE_LOCK_SHARED) != 0) {
        VLIBC_ERR(VLIBC_ERR_LOCK);
        return -1;
    }
    std::string key;
    std::string entry;
    if (pKey->szUuid) {
        char value[1024] = "";
        const int rc = VLIBCFileGetKeyValue(szFile, pKey->szUuid, value, sizeof(value), 0);
        if (rc < 0) {
            if (VLIBCErrorCodeGet() == VLIBC_ERR_OPEN) {
                VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
            } else {
                VLIBC_LOG("failed to get key (%s) from %s. " VLIBC_ERR_SUFFIX, pKey->szUuid, szFile, VLIBC_ERR_ARGS);
            }
            return -1;
        }
        if (rc == 0) {
            VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
            return -1;
        }
        entry = value;
    } else if (FindByDevice(szFile, pKey->szDevice, &key, &entry) != 0) {
        return -1;
    }
    if (VEXAVirtualSpaceLayerEntryParse(entry.c_str(), ppHash, ppList) != 0) {
        return -1;
    }
    if (ppHash && VLIBCSzHashSetValue(ppHash, storage::internal::kVspaceUuidKey, key.c_str()) < 0) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    return 0;
}
