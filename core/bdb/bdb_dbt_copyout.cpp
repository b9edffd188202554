// Copying a record part out of the library's memory into a caller's buffer.
#include <cstdlib>
#include <cstring>

#include "bdb_int.h"
#include "vlibc/log.h"
#include "vlibc/str.h"

int VLIBCBdbDbtCopyout(void **ppData, size_t *pcbData, const DBT *pDbt, int fDecode)
{
    VLIBC_CHECK_ARG(((void *)0) != ppData, -1);
    VLIBC_CHECK_ARG(NULL != pcbData, -1);
    VLIBC_CHECK_ARG(NULL != pDbt, -1);
    // An empty part (written by another program) still gets a buffer, so
    // that a caller never receives success with NULL.
    const size_t cbNeed = pDbt->size > 0 ? pDbt->size : 1;
    // After an empty part the size variable says 0 for a live buffer, which
    // the growth refuses: that buffer is replaced.
    if (*ppData && *pcbData == 0) {
        std::free(*ppData);
        *ppData = nullptr;
    }
    if (VLIBCCheckAndRealloc(ppData, pcbData, cbNeed) != 0) {
        VLIBC_LOG("VLIBCCheckAndRealloc failed. vexaerr=0x%04X", static_cast<unsigned>(VLIBCErrorCodeGet()));
        return -1;
    }
    if (fDecode) {
        size_t cb = *pcbData;
        if (VLIBCBdbDbtEncode(pDbt->data, pDbt->size, ppData, &cb) != 0) {
            return -1;
        }
    } else if (pDbt->size > 0) {
        std::memcpy(*ppData, pDbt->data, pDbt->size);
    }
    *pcbData = pDbt->size;
    return 0;
}
