// One setting compared between two readings of a configuration.
#include <cstring>

#include "vexa/migration_step.h"

int HashValueCompare(const char *szKey, const VLIBC_SZ_HASH *pHash1, const VLIBC_SZ_HASH *pHash2)
{
    const char *first = VLIBCSzHashGetValue(pHash1, szKey);
    const char *second = VLIBCSzHashGetValue(pHash2, szKey);
    if (!first || !second) {
        return -1;
    }
    return std::strcmp(first, second);
}
