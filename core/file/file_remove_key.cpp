/*
 * Removes each line whose key is szKey and returns how many went. The other lines, comments
 * included, are copied unchanged to the output of a Rewrite, which is committed only when
 * something was dropped.
 */
#include <string_view>

#include "file_int.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

using namespace core::internal;

extern "C" int VLIBCFileRemoveKey(const char *szFile, const char *szKey)
{
    VLIBC_CHECK_ARG(((void *)0) != szFile, -1);
    VLIBC_CHECK_ARG(((void *)0) != szKey, -1);

    vlibc::UniqueFile in;
    Rewrite rw;
    if (rw.OpenExisting(szFile, in, VLIBC_HERE) != 0) {
        return -1;
    }
    const std::string_view key(szKey);
    int dropped = 0;
    LineReader reader(in.get());
    while (reader.Next()) {
        std::string_view line = reader.Line();
        if (!IsCommentLine(line) && ParseKeyLine(line).key == key) {
            ++dropped;
            continue;
        }
        fwrite(line.data(), 1, line.size(), rw.Out());
    }
    // A read error ends the loop just as the end of the file does; committing then would lose the
    // unread lines.
    if (reader.Failed()) {
        VLIBC_ERR(VLIBC_ERR_WRITE);
        return -1;
    }
    if (dropped == 0) {
        VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
        return 0;
    }
    return rw.Commit(VLIBC_HERE) == 0 ? dropped : -1;
}
