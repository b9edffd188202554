#include <unistd.h>

#include <climits>

#include "file_int.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

using namespace core::internal;

extern "C" int VLIBCFileAddLine(const char *szFile, const char *szPattern, const char *szText, int flags)
{
    VLIBC_CHECK_ARG(((void *)0) != szFile, -1);
    VLIBC_CHECK_ARG(((void *)0) != szText, -1);
    VLIBC_CHECK_ARG(0 <= flags, -1);

    vlibc::UniqueFile in;
    Rewrite rw;
    if (rw.OpenOrCreate(szFile, "r+", Rewrite::CreateMode(), in, VLIBC_HERE) != 0) {
        return -1;
    }
    if (!in) {
        WriteLine(rw.Out(), szText);
        return rw.Commit(VLIBC_HERE) == 0 ? 1 : -1;
    }
    // The text goes just before line `target` (numbered from 1), or at the
    // end when the file has fewer lines. Appending at the end rewrites the
    // file too, so that a failed write cannot leave half a line behind.
    long target = 1;
    if (szPattern) {
        long found = FindMatchingLine(in.get(), szPattern, flags);
        if (found < 0) {
            VLIBC_ERR(VLIBC_ERR_READ);
            return -1;
        }
        if (found == 0) {
            VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
            return 0;
        }
        target = (flags & VLIBC_FILE_LINE_AFTER) ? found + 1 : found;
    } else if (flags & VLIBC_FILE_LINE_AFTER) {
        target = LONG_MAX;
    }
    long number = 1;
    LineReader reader(in.get());
    while (reader.Next()) {
        if (number++ == target) {
            WriteLine(rw.Out(), szText);
        }
        std::string_view line = reader.Line();
        fwrite(line.data(), 1, line.size(), rw.Out());
    }
    if (reader.Failed()) {
        VLIBC_ERR(VLIBC_ERR_WRITE);
        return -1;
    }
    if (target >= number) {
        EndLastLine(rw.Out(), reader);
        WriteLine(rw.Out(), szText);
    }
    return rw.Commit(VLIBC_HERE) == 0 ? 1 : -1;
}
