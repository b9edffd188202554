/*
 * Comments or uncomments, with '#', the lines that contain a pattern. Every line is copied to the
 * output of a Rewrite, which is committed only when at least one line changed. The result is 1 for
 * a changed file, 0 when no line qualified and -1 on an error.
 */
#include <string_view>

#include "file_int.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

using namespace core::internal;

extern "C" int VLIBCFileLineComment(const char *szFile, const char *szPattern, int uncomment)
{
    VLIBC_CHECK_ARG(((void *)0) != szFile, -1);
    VLIBC_CHECK_ARG(((void *)0) != szPattern, -1);

    vlibc::UniqueFile in;
    Rewrite rw;
    if (rw.OpenExisting(szFile, in, VLIBC_HERE) != 0) {
        return -1;
    }
    const std::string_view pattern(szPattern);
    bool changed = false;
    LineReader reader(in.get());
    while (reader.Next()) {
        std::string_view line = reader.Line();
        // A line of blanks alone gives npos; the min turns that into an empty rest.
        std::string_view rest = line.substr(std::min(line.find_first_not_of(" \t"), line.size()));
        bool commented = !rest.empty() && rest.front() == '#';
        // Only lines in the opposite state qualify, so a commented line gets no second '#'.
        if (line.find(pattern) != std::string_view::npos && commented == (uncomment != 0)) {
            changed = true;
            if (uncomment) {
                // The indentation goes with the marker: "  #a" becomes "a".
                line = rest.substr(1);
            } else {
                fputc('#', rw.Out());
            }
        }
        fwrite(line.data(), 1, line.size(), rw.Out());
    }
    // A read error also ends the loop, and a commit would then keep a shortened file.
    if (reader.Failed()) {
        VLIBC_ERR(VLIBC_ERR_WRITE);
        return -1;
    }
    if (!changed) {
        VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
        return 0;
    }
    return rw.Commit(VLIBC_HERE) == 0 ? 1 : -1;
}
