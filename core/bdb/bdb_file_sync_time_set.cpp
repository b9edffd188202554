// Remembering a source file's modification time in the database.
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "bdb_int.h"
#include "vlibc/log.h"

using namespace core::internal;

namespace {

// Stores a file's modification time in a record whose key is this prefix plus the path; the
// leading # makes KeyIsHidden treat it as hidden.
constexpr char kFileSyncTimePrefix[] = "#VEXA@SYNC@TIME@";
// The key with its NUL fits in 256 bytes.
constexpr size_t kMaxPathLen = 256 - (sizeof(kFileSyncTimePrefix) - 1) - 1;

} // namespace

int VLIBCBdbFileSyncTimeSet(VLIBC_BDB *pDb, const char *szFileName)
{
    VLIBC_CHECK_ARG(((void *)0) != pDb, -1);
    VLIBC_CHECK_ARG(NULL != szFileName, -1);
    // The prefix has 16 characters, so paths of up to 239 bytes pass.
    if (std::strlen(szFileName) > kMaxPathLen) {
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    struct stat st;
    if (stat(szFileName, &st) != 0 || st.st_nlink == 0) {
        VLIBC_ERR(VLIBC_ERR_STAT);
        return -1;
    }
    const std::string key = std::string(kFileSyncTimePrefix) + szFileName;
    unsigned char value[kTimeLen];
    TimeBytes(st.st_mtime, value);
    // The key length includes the NUL, unlike kConfSyncTimeKeyLen, so a lookup must count it too.
    return VLIBCBdbSet(pDb, key.c_str(), key.size() + 1, value, sizeof(value));
}
