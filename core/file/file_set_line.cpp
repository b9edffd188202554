/*
 * Replaces or deletes the one line a pattern selects, in two passes over the same stream: the
 * first finds the line's number, the second copies the others into a Rewrite.
 */
#include <unistd.h>

#include "file_int.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

using namespace core::internal;

extern "C" int VLIBCFileSetLine(const char *szFile, const char *szPattern, const char *szText, int flags)
{
    VLIBC_CHECK_ARG(((void *)0) != szFile, -1);
    VLIBC_CHECK_ARG(((void *)0) != szPattern, -1);

    vlibc::UniqueFile in;
    Rewrite rw;
    if (rw.OpenOrCreate(szFile, "r", Rewrite::CreateMode(), in, VLIBC_HERE) != 0) {
        return -1;
    }
    // A missing file is created without consulting the pattern; a null szText leaves it empty.
    if (!in) {
        if (szText) {
            WriteLine(rw.Out(), szText);
        }
        return rw.Commit(VLIBC_HERE) == 0 ? 1 : -1;
    }
    // Lines count from 1, which leaves 0 for no match and negative for a failure. The second pass
    // relies on the stream being back at its start.
    long target = FindMatchingLine(in.get(), szPattern, flags);
    if (target < 0) {
        VLIBC_ERR(VLIBC_ERR_READ);
        return -1;
    }
    if (target == 0) {
        VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
        return 0;
    }
    long number = 0;
    LineReader reader(in.get());
    while (reader.Next()) {
        if (++number == target) {
            if (szText) {
                WriteLine(rw.Out(), szText);
            }
            continue;
        }
        std::string_view line = reader.Line();
        fwrite(line.data(), 1, line.size(), rw.Out());
    }
    if (reader.Failed()) {
        VLIBC_ERR(VLIBC_ERR_READ);
        return -1;
    }
    return rw.Commit(VLIBC_HERE) == 0 ? 1 : -1;
}
