/*
 * Replaces or deletes the lines whose text equals a given string, copying the file line by line
 * into a Rewrite that takes the old file's place only at Commit. A limit of 0 just counts the
 * matches and writes nothing.
 */
#include <string_view>

#include "file_int.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

using namespace core::internal;

static int CountLines(FILE *in, std::string_view old)
{
    int count = 0;
    LineReader reader(in);
    while (reader.Next()) {
        if (LineText(reader.Line()) == old) {
            ++count;
        }
    }
    return count;
}

extern "C" int VLIBCFileReplaceLine(const char *szFile, const char *szOld, const char *szNew, int iMax)
{
    VLIBC_CHECK_ARG(((void *)0) != szFile, -1);
    VLIBC_CHECK_ARG(((void *)0) != szOld, -1);

    vlibc::UniqueFile in(fopen(szFile, "re"));
    if (!in) {
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    const std::string_view old(szOld);
    if (iMax == 0) {
        return CountLines(in.get(), old);
    }
    Rewrite rw;
    if (rw.Begin(szFile, in.get(), VLIBC_HERE) != 0) {
        return -1;
    }
    int replaced = 0;
    LineReader reader(in.get());
    while (reader.Next()) {
        std::string_view line = reader.Line();
        // A negative iMax sets no limit. With iMax 2 and three equal lines, two are replaced and
        // the third is copied as it stands.
        if ((iMax < 0 || replaced < iMax) && LineText(line) == old) {
            ++replaced;
            // With a null szNew the matched line is deleted, and still counted.
            if (szNew) {
                WriteLine(rw.Out(), szNew);
            }
            continue;
        }
        fwrite(line.data(), 1, line.size(), rw.Out());
    }
    if (reader.Failed()) {
        VLIBC_ERR(VLIBC_ERR_WRITE);
        return -1;
    }
    // Without a Commit the file stays untouched; the Rewrite's destructor removes its temporary.
    if (replaced == 0) {
        VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
        return 0;
    }
    return rw.Commit(VLIBC_HERE) == 0 ? replaced : -1;
}
