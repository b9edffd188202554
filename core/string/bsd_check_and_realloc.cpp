// The buffer-growing routines behind the growable-buffer functions.
#include <cerrno>
#include <cstdlib>
#include <sys/types.h>

#include "vlibc/log.h"
#include "vlibc/str.h"

// Makes sure *ppData has room for cbNeed bytes and keeps *pcbAlloc in step, while the second
// routine resizes to exactly cbNew and tracks no size. Both free the old block when realloc fails,
// so the caller must not use or free its old pointer then.
int VLIBCCheckAndRealloc(void **ppData, size_t *pcbAlloc, size_t cbNeed)
{
    if (!ppData || !pcbAlloc || cbNeed == 0 || (*ppData && *pcbAlloc == 0)) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (!*ppData) {
        *ppData = std::calloc(1, cbNeed);
        if (!*ppData) {
            VLIBC_LOG("NULL == *ppData, NULL == malloc(%zd). errno=%d/%m", static_cast<ssize_t>(cbNeed), errno);
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            return -1;
        }
        *pcbAlloc = cbNeed;
        return 0;
    }
    if (*pcbAlloc >= cbNeed) {
        return 0;
    }
    void *pGrown = std::realloc(*ppData, cbNeed);
    if (!pGrown) {
        VLIBC_LOG("NULL != *ppData, cbNeed=[%zd] > *pcbAlloc=[%zd]. errno=%d/%m", static_cast<ssize_t>(cbNeed),
                  static_cast<ssize_t>(*pcbAlloc), errno);
        // *pcbAlloc keeps its old value here; with *ppData null, the next call allocates afresh
        // and overwrites it.
        std::free(*ppData);
        *ppData = nullptr;
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    *ppData = pGrown;
    *pcbAlloc = cbNeed;
    return 0;
}

void *VLIBCReallocOrFree(void *pData, size_t cbNew)
{
    // NULL is the normal result for size 0, not a failure.
    if (cbNew == 0) {
        std::free(pData);
        return nullptr;
    }
    void *pGrown = std::realloc(pData, cbNew);
    if (!pGrown) {
        std::free(pData);
    }
    return pGrown;
}
