// Rewrites the FTP chroot list without the given users. The list is
// rewritten whole through a temporary file beside it, so that the FTP
// server reads the old list or the new one, never a part.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ftputil_int.h"
#include "vexa/ftputil.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"
#include "vlibc/unicode.h"

namespace services::internal {

namespace {

// Compares whole names in any case, so "corp\Bob" drops "CORP\bob". Null and empty entries are
// passed over.
bool Listed(const VLIBC_SZ_LIST *pUsers, const char *szName)
{
    for (int i = 0; i < pUsers->count; ++i) {
        const char *user = VLIBCSzListGet(pUsers, i);
        if (user && *user && VLIBCUnicodeUTF8StrCaseCmp(user, szName) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

int FtpChrootUsersDrop(FILE *in, FILE *out, const VLIBC_SZ_LIST *pUsers)
{
    vlibc::UniqueMalloc<char> raw;
    size_t cbRaw = 0;
    ssize_t len = 0;
    while ((len = getline(raw.ptr(), &cbRaw, in)) >= 0) {
        char *line = raw.get();
        // The name's length is kept apart from the line's, so that the comparison ignores the line
        // ending while the copy keeps it: "CORP\bob" with "\r\n" has len 10 and nameLen 8.
        size_t nameLen = static_cast<size_t>(len);
        while (nameLen > 0 && (line[nameLen - 1] == '\n' || line[nameLen - 1] == '\r')) {
            --nameLen;
        }
        if (nameLen == 0 || line[0] == '#') {
            continue;
        }
        const std::string name(line, nameLen);
        if (Listed(pUsers, name.c_str())) {
            continue;
        }
        // Writes the raw line with its own ending; a short write fails the whole copy.
        if (fwrite(line, 1, static_cast<size_t>(len), out) != static_cast<size_t>(len)) {
            VLIBC_ERR(VLIBC_ERR_WRITE);
            return -1;
        }
    }
    // getline ends the loop on an error too. Without this check a list cut short by a failed read
    // would be committed as complete.
    if (ferror(in)) {
        VLIBC_ERR(VLIBC_ERR_READ);
        return -1;
    }
    return 0;
}

// Begin, copy and Commit must run in this order, and Commit is reached only once every kept line
// has been written.
int FtpDeleteChrootUser(const char *szFile, const VLIBC_SZ_LIST *pUsers)
{
    if (!pUsers) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    vlibc::UniqueFile in(fopen(szFile, "re"));
    if (!in) {
        if (errno == ENOENT) {
            // No list file means no users to remove: this is a success, and no file is created.
            return 0;
        }
        VLIBC_LOG_TEXT("%s(%d) fopen failed!! err=[%s]\n", "VEXAFTPDeleteChrootUser", __LINE__, strerror(errno));
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    vlibc::Rewrite rewrite;
    if (rewrite.Begin(szFile, in.get(), VLIBC_HERE) != 0) {
        return -1;
    }
    if (FtpChrootUsersDrop(in.get(), rewrite.Out(), pUsers) != 0) {
        return -1;
    }
    return rewrite.Commit(VLIBC_HERE);
}

} // namespace services::internal

using namespace services::internal;

extern "C" int VEXAFTPDeleteChrootUser(const VLIBC_SZ_LIST *pUsers)
{
    return FtpDeleteChrootUser(kFtpChrootFile, pUsers);
}
