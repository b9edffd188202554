/*
 * Sets one key in a file of key lines, creating the file if it is missing. The old lines stream
 * through a LineReader into a Rewrite, with the pair put in place of the key's first line or added
 * at the end. The result is 1 on success, even where the value was already the same.
 */
#include <unistd.h>

#include <string_view>

#include "file_int.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

using namespace core::internal;

extern "C" int VLIBCFileSetKeyValue(const char *szFile, const char *szKey, const char *szValue, const char *szFormat)
{
    VLIBC_CHECK_ARG(((void *)0) != szFile, -1);
    VLIBC_CHECK_ARG(((void *)0) != szKey, -1);
    VLIBC_CHECK_ARG(((void *)0) != szValue, -1);
    VLIBC_CHECK_ARG(PairKeyIsStorable(szKey), -1);
    VLIBC_CHECK_ARG(TextIsStorable(szValue), -1);
    if (!VLIBCFileCheckFormat(szFormat)) {
        return -1;
    }
    const char *format = szFormat ? szFormat : kDefaultFormat;

    vlibc::UniqueFile in;
    Rewrite rw;
    if (rw.OpenOrCreate(szFile, "r", Rewrite::CreateMode(), in, VLIBC_HERE) != 0) {
        return -1;
    }
    // An empty stream after success means the file did not exist, so the pair becomes its whole
    // content.
    if (!in) {
        WritePair(rw.Out(), format, szKey, szValue);
        return rw.Commit(VLIBC_HERE) == 0 ? 1 : -1;
    }
    const std::string_view key(szKey);
    bool replaced = false;
    LineReader reader(in.get());
    while (reader.Next()) {
        std::string_view line = reader.Line();
        if (!IsCommentLine(line)) {
            KeyLine parsed = ParseKeyLine(line);
            if (parsed.key == key) {
                if (!replaced) {
                    // The key keeps its spelling and spacing as written.
                    WritePair(rw.Out(), format, parsed.rawKey, szValue);
                    replaced = true;
                }
                // Later lines with the same key are dropped: setting a over lines a, b, a leaves
                // a, b.
                continue;
            }
        }
        fwrite(line.data(), 1, line.size(), rw.Out());
    }
    // Stops before Commit, which would otherwise put a cut-off copy in place of the whole file.
    if (reader.Failed()) {
        VLIBC_ERR(VLIBC_ERR_WRITE);
        return -1;
    }
    if (!replaced) {
        EndLastLine(rw.Out(), reader);
        WritePair(rw.Out(), format, szKey, szValue);
    }
    return rw.Commit(VLIBC_HERE) == 0 ? 1 : -1;
}
