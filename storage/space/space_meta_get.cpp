// The records of one section of the space meta file.
#include "space_int.h"

// Turns the count of an enumeration by section name into a status: 0 for at least one record,
// otherwise -1. An absent meta file also ends as section not found.
int VEXASpaceMetaGet(const char *szSection, SPACE_META **ppList)
{
    if (!szSection || !ppList) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const SPACE_META_FILTER filter{.szSection = szSection, .szReuseSpaceId = nullptr, .szDesc = nullptr};
    const int count = VEXASpaceMetaEnum(&filter, ppList);
    if (count < 0) {
        return -1;
    }
    if (count == 0) {
        VLIBC_ERR(VLIBC_ERR_SECTION_NOT_FOUND);
        return -1;
    }
    return 0;
}
