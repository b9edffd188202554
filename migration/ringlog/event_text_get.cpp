// The message of an event from the system's event-text catalogue, with its
// parameters filled in.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vexa/ringlog.h"
#include "vlibc/file.h"
#include "vlibc/hash.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"

namespace {

// Every event looked up in this process, with its message or, for one the
// catalogue lacks, an empty text: a log of many records reads each section
// of the catalogue once and reports each missing event once.
VLIBC_SZ_HASH *gEventTexts = nullptr;

// Adds the section's pairs to the cache: false when the section is missing
// or empty.
bool CacheSection(const char *szPath, const char *szSection)
{
    vlibc::OwnedHash pairs(VLIBCSzHashAlloc(2048));
    if (!pairs || VLIBCFileGetSection(szPath, szSection, pairs.ptr()) <= 0) {
        return false;
    }
    vlibc::OwnedList keys(VLIBCSzListAlloc(1024));
    if (!keys || VLIBCSzHashEnumKey(pairs.get(), keys.ptr()) < 0) {
        return false;
    }
    for (int i = 0; i < keys->count; ++i) {
        const char *key = VLIBCSzListGet(keys.get(), i);
        VLIBCSzHashSetValue(&gEventTexts, key, VLIBCSzHashGetValue(pairs.get(), key));
    }
    return true;
}

} // namespace

char *VEXAEventTextGet(unsigned long ulCode, const char *szLang, const char *szParam1, const char *szParam2,
                       const char *szParam3, const char *szParam4)
{
    if (!szLang) {
        return nullptr;
    }
    char path[128];
    const int cbPath = std::snprintf(path, sizeof(path), "/usr/vexa/vexasdk/texts/%s/events", szLang);
    if (cbPath < 0 || static_cast<size_t>(cbPath) >= sizeof(path)) {
        return nullptr;
    }
    char key[32];
    char section[32];
    std::snprintf(key, sizeof(key), "%lX", ulCode);
    std::snprintf(section, sizeof(section), "%lX", ulCode & 0xFFF00000UL);

    if (!gEventTexts) {
        gEventTexts = VLIBCSzHashAlloc(2048);
        if (!gEventTexts) {
            VLIBC_LOG_TEXT("malloc event hash failed");
            return nullptr;
        }
    }
    if (!VLIBCSzHashGetValue(gEventTexts, key)) {
        const bool found = CacheSection(path, section);
        if (!found) {
            VLIBC_LOG_TEXT("section %s not found in %s", section, path);
        }
        if (!VLIBCSzHashGetValue(gEventTexts, key)) {
            VLIBCSzHashSetValue(&gEventTexts, key, "");
            if (found) {
                VLIBC_LOG_TEXT("event %s not found in %s", key, section);
            }
            return nullptr;
        }
    }
    const char *text = VLIBCSzHashGetValue(gEventTexts, key);
    if (!text || !*text) {
        return nullptr;
    }

    const char *params[4] = {szParam1, szParam2, szParam3, szParam4};
    size_t cap = std::strlen(text) + 1;
    for (const char *param : params) {
        cap += param ? std::strlen(param) : 0;
    }
    char *message = static_cast<char *>(std::calloc(cap, 1));
    if (!message) {
        return nullptr;
    }
    // A mark may stand more than once: the output stops at the block's end.
    size_t out = 0;
    for (const char *t = text; *t && out + 1 < cap;) {
        if (t[0] == '@' && t[1] >= '1' && t[1] <= '4') {
            const char *param = params[t[1] - '1'];
            if (param && *param) {
                const size_t n = std::min(std::strlen(param), cap - 1 - out);
                std::memcpy(message + out, param, n);
                out += n;
                t += 2;
                continue;
            }
        }
        message[out++] = *t++;
    }
    return message;
}
