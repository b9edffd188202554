// Number of stored pairs.
#include "hash_int.h"
#include "vlibc/log.h"

int VLIBCSzHashPairNum(const VLIBC_SZ_HASH *pHash)
{
    VLIBC_CHECK_ARG(((void *)0) != pHash, -1);
    return pHash->pairCount;
}
