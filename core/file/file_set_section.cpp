/*
 * Requires a hash of pairs, then hands everything to VLIBCFileModifySection with the write flag
 * and returns its result.
 */
#include "vlibc/hash.h"
#include "vlibc/log.h"
#include "vlibc/section.h"

extern "C" int VLIBCFileSetSection(const char *szFile, const char *szSection, const char *szNewSection,
                                   const VLIBC_SZ_HASH *pHash, const char *szFormat)
{
    VLIBC_CHECK_ARG(((void *)0) != pHash, -1);
    return VLIBCFileModifySection(szFile, szSection, szNewSection, pHash, VLIBC_FILE_SECTION_WRITE, szFormat);
}
