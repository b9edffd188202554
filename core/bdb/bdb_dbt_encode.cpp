// The record instance of the rotor machine: every stored value passes
// through it, so its tables are built once and kept for the process.
#include "bdb_int.h"
#include "crypt/crypt_int.h"
#include "vlibc/log.h"

using namespace core::internal;

namespace {

Rotor gRecordRotor;
bool gRecordRotorReady = false;

} // namespace

int VLIBCBdbDbtEncode(const void *pSrc, size_t iLen, void **ppData, size_t *pcbData)
{
    VLIBC_CHECK_ARG(((void *)0) != ppData, -1);
    VLIBC_CHECK_ARG(NULL != pcbData, -1);
    VLIBC_CHECK_ARG(NULL != *ppData || 0 == iLen, -1);
    VLIBC_CHECK_ARG(NULL != pSrc || 0 == iLen, -1);
    if (*pcbData < iLen) {
        VLIBC_LOG("iLen is not enough!!");
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    if (!gRecordRotorReady) {
        if (VEXABufCryptTableInit(&gRecordRotor, kRecordRotor) != 0) {
            return -1;
        }
        gRecordRotorReady = true;
    }
    RotorPass(&gRecordRotor, static_cast<const unsigned char *>(pSrc), iLen, static_cast<unsigned char *>(*ppData));
    *pcbData = iLen;
    return 0;
}
