/*
 * Applies a set of removals and a set of new values to a key file in one pass, and returns how
 * many changes were made. Both hashes are used up on the way: a key is taken out once its line has
 * been handled, so what is left in *ppSet after the pass is what still has to be appended. The
 * file itself changes only at Commit, but the hashes stay altered even when the call fails.
 */
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "file_int.h"
#include "vlibc/file.h"
#include "vlibc/hash.h"
#include "vlibc/list.h"
#include "vlibc/log.h"

using namespace core::internal;

// Takes a key out of a hash that was just seen to hold it.
static bool TakeKey(VLIBC_SZ_HASH *pHash, const std::string &key, const char *format)
{
    if (VLIBCSzHashRemoveKey(pHash, key.c_str())) {
        return true;
    }
    VLIBC_LOG("VLIBCSzHashRemoveKey() szKey=%s", key.c_str());
    VLIBC_LOG("VLIBILineKeyMoveHash2File() failed! szBuf=%s, szFormat=%s", key.c_str(), format);
    return false;
}

extern "C" int VLIBCFileSetKeys(const char *szFile, VLIBC_SZ_HASH **ppSet, VLIBC_SZ_HASH **ppRemove,
                                const char *szFormat)
{
    VLIBC_CHECK_ARG(((void *)0) != szFile, -1);
    VLIBC_CHECK_ARG(((void *)0) != ppSet, -1);
    VLIBC_CHECK_ARG(((void *)0) != *ppSet, -1);
    VLIBC_CHECK_ARG(HashIsStorable(*ppSet), -1);
    if (!VLIBCFileCheckFormat(szFormat)) {
        return -1;
    }
    const char *format = szFormat ? szFormat : kDefaultFormat;
    VLIBC_SZ_HASH *pRemove = ppRemove ? *ppRemove : nullptr;

    vlibc::UniqueFile in;
    Rewrite rw;
    if (rw.OpenOrCreate(szFile, "r", 0644, in, VLIBC_HERE) != 0) {
        return -1;
    }
    int changed = 0;
    // Stays true for a missing file, so no blank line is put before the first pair.
    bool endedInNewline = true;
    if (in) {
        LineReader reader(in.get());
        std::string key;
        while (reader.Next()) {
            std::string_view line = reader.Line();
            endedInNewline = reader.EndedInNewline();
            std::string_view trimmed = vlibc::TrimQuoted(line);
            KeyLine parsed = ParseKeyLine(line);
            // Blank lines, comments and lines without a key are copied byte for byte.
            if (trimmed.empty() || trimmed.front() == '#' || trimmed.front() == ';' || parsed.key.empty()) {
                fwrite(line.data(), 1, line.size(), rw.Out());
                continue;
            }
            key.assign(parsed.key);
            // Removal is tested first. A key in both hashes loses this line but stays in *ppSet,
            // so it is still written later on.
            if (pRemove && VLIBCSzHashGetValue(pRemove, key.c_str())) {
                if (!TakeKey(pRemove, key, format)) {
                    return -1;
                }
                ++changed;
                continue;
            }
            if (const char *value = VLIBCSzHashGetValue(*ppSet, key.c_str())) {
                // Written before the key is taken out, as value comes from that same hash and may
                // not outlive the removal.
                WritePair(rw.Out(), format, key, value);
                if (!TakeKey(*ppSet, key, format)) {
                    return -1;
                }
                ++changed;
                continue;
            }
            fwrite(line.data(), 1, line.size(), rw.Out());
        }
        if (reader.Failed()) {
            VLIBC_ERR(VLIBC_ERR_WRITE);
            return -1;
        }
    }
    vlibc::OwnedList left(VLIBCSzListAlloc(512));
    if (!left || VLIBCSzHashEnumKey(*ppSet, left.ptr()) < 0) {
        VLIBC_LOG("VLIBCSzHashEnumKey() failed!");
        return -1;
    }
    // With a and b to set and a file holding only a, the pass rewrites a, this loop appends b, and
    // the result is 2.
    for (int i = 0; i < left.get()->count; ++i) {
        const char *key = VLIBCSzListGet(left.get(), i);
        if (!key || !*key) {
            continue;
        }
        // Keeps the first appended pair from running into an unfinished last line; needed once at
        // most.
        if (!endedInNewline) {
            fputc('\n', rw.Out());
            endedInNewline = true;
        }
        WritePair(rw.Out(), format, key, VLIBCSzHashGetValue(*ppSet, key));
        ++changed;
    }
    if (rw.Commit(VLIBC_HERE) != 0) {
        // Commit restores errno for this code, so the log shows the cause. The code also covers a
        // folder sync that failed after the rename was done.
        if (VLIBCErrorCodeGet() == VLIBC_ERR_RENAME) {
            VLIBC_LOG("file set keys rename fail %d [%m]", errno);
        }
        return -1;
    }
    return changed;
}
