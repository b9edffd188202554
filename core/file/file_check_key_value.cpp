/*
 * Compares the value a file holds for a key with an expected text, ignoring case; a failed lookup
 * counts as no match.
 */
#include <strings.h>

#include "vlibc/file.h"
#include "vlibc/log.h"

extern "C" int VLIBCFileCheckKeyValue(const char *szFile, const char *szKey, const char *szExpect, int iDefault)
{
    if (!szFile || !szKey || !szExpect) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return 0;
    }
    char value[512];
    int ret = VLIBCFileGetKeyValue(szFile, szKey, value, sizeof value, 0);
    if (ret < 0) {
        VLIBC_LOG_DEBUG("VLIBCFileGetKeyValue(%s) failed " VLIBC_ERR_SUFFIX, szFile, VLIBC_ERR_ARGS);
        return 0;
    }
    // A lookup result of 0 leaves the answer to the caller.
    if (ret == 0) {
        return iDefault;
    }
    return strcasecmp(value, szExpect) == 0 ? 1 : 0;
}
