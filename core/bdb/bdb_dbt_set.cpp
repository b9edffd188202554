// Record descriptors for the library's calls.
#include "bdb_int.h"
#include "vlibc/log.h"

int VLIBCBdbDbtSet(DBT *pDbt, const void *pData, size_t cbData)
{
    VLIBC_CHECK_ARG(((void *)0) != pDbt, -1);
    pDbt->data = const_cast<void *>(pData);
    pDbt->size = cbData;
    return 0;
}
