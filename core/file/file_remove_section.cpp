/*
 * Asks VLIBCFileModifySection for a change with no new name, pairs or format.
 */
#include "vlibc/section.h"

extern "C" int VLIBCFileRemoveSection(const char *szFile, const char *szSection)
{
    return VLIBCFileModifySection(szFile, szSection, nullptr, nullptr, 0, nullptr);
}
