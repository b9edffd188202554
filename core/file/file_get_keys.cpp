/*
 * Collects the pairs of a file into the caller's hash, splitting lines at any of the separator
 * characters in szSep. A null or empty pWanted takes every key; otherwise a private list of wanted
 * keys shrinks as they turn up, and reading stops once it is empty. The result is the pair count
 * of the whole hash, so pairs it held before the call are included.
 */
#include <string>
#include <string_view>

#include "file_int.h"
#include "vlibc/file.h"
#include "vlibc/hash.h"
#include "vlibc/list.h"
#include "vlibc/log.h"

using namespace core::internal;

// Key and value of a line split at the first of the separator characters
// that follows the key (leading separators are skipped); false when the line
// has no separator after its key or the key is empty.
static bool SplitAtSeparator(std::string_view line, std::string_view seps, std::string &key, std::string &value)
{
    std::string_view text = LineText(line);
    size_t start = text.find_first_not_of(seps);
    if (start == std::string_view::npos) {
        return false;
    }
    // Only the first separator after the key splits: with "=" as separator, "=a=b=c" gives key "a"
    // and value "b=c".
    size_t sep = text.find_first_of(seps, start);
    if (sep == std::string_view::npos) {
        return false;
    }
    key.assign(vlibc::TrimQuoted(text.substr(start, sep - start)));
    value.assign(vlibc::TrimQuoted(text.substr(sep + 1)));
    return !key.empty();
}

extern "C" int VLIBCFileGetKeys(const char *szFile, const VLIBC_SZ_LIST *pWanted, VLIBC_SZ_HASH **ppHash,
                                const char *szSep)
{
    VLIBC_CHECK_ARG(((void *)0) != szFile, -1);
    VLIBC_CHECK_ARG(((void *)0) != ppHash, -1);
    VLIBC_CHECK_ARG(((void *)0) != *ppHash, -1);
    VLIBC_CHECK_ARG(((void *)0) != szSep, -1);

    // A copy, because found keys are taken off the list and pWanted is const.
    vlibc::OwnedList wanted(VLIBCSzListAlloc(512));
    if (!wanted) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (pWanted && !VLIBCSzListOr(wanted.ptr(), pWanted, 0)) {
        VLIBC_LOG("VLIBCSzListOr() failed!! vexaerr=[0x%04X]", static_cast<unsigned>(VLIBCErrorCodeGet()));
        return -1;
    }
    vlibc::UniqueFile in(fopen(szFile, "re"));
    if (!in) {
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    // Must be fixed before the loop: later a count of 0 means that all wanted keys were found, not
    // that every key is wanted.
    const bool all = wanted.get()->count == 0;
    LineReader reader(in.get());
    std::string key, value;
    while (reader.Next()) {
        std::string_view line = reader.Line();
        if (IsCommentLine(line) || !SplitAtSeparator(line, szSep, key, value)) {
            continue;
        }
        if (!all) {
            int index = VLIBCSzListFind(wanted.get(), key.c_str());
            if (index < 0) {
                continue;
            }
            // With its name off the list, a later line with the same key is passed over, so the
            // first one counts.
            VLIBCSzListRemove(wanted.get(), index);
        }
        if (VLIBCSzHashSetValue(ppHash, key.c_str(), value.c_str()) < 0) {
            // Pairs set before the failure stay in the caller's hash.
            return -1;
        }
        if (!all && wanted.get()->count == 0) {
            break;
        }
    }
    return VLIBCSzHashPairNum(*ppHash);
}
