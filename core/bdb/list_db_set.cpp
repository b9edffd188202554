// Storing a whole string list as one record.
#include <cstdlib>
#include <cstring>

#include "bdb_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/unicode.h"

int VLIBCListDBSet1(VLIBC_BDB *pDb, const char *szKey, const VLIBC_SZ_LIST *pList, int fHidden)
{
    VLIBC_CHECK_ARG(((void *)0) != pDb, -1);
    VLIBC_CHECK_ARG(NULL != szKey, -1);
    VLIBC_CHECK_ARG(NULL != pList, -1);
    // Two bytes beyond the text leave room for the '#' of a hidden key and the NUL: "disk" gets 6.
    const size_t cbKeyBuf = std::strlen(szKey) + 2;
    const vlibc::UniqueMalloc<char> key(static_cast<char *>(std::calloc(cbKeyBuf, 1)));
    if (!key) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    const size_t prefix = fHidden ? 1 : 0;
    if (fHidden) {
        key.get()[0] = '#';
    }
    const int cap = static_cast<int>(cbKeyBuf - prefix);
    const int cbUpper = VLIBCUnicodeUTF8StrUpper(szKey, key.get() + prefix, cap);
    if (cbUpper < 0) {
        return -1;
    }
    // Upper-casing can change the length of UTF-8 text. A count equal to cap would already leave
    // no room for the NUL.
    if (cbUpper >= cap) {
        VLIBC_LOG("upper-cased key of [%s] does not fit.", szKey);
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    // Passing the block's own size meets the packer's size check; the packed copy is freed on
    // return.
    const vlibc::UniqueMalloc<void> packed(VLIBCSzListDBPack(pList, pList->blockSize));
    if (!packed) {
        return -1;
    }
    // The key is stored with its NUL, so a lookup needs the same length: hidden "disk" becomes
    // "#DISK", 1 + 4 + 1 = 6 bytes.
    return VLIBCBdbSet(pDb, key.get(), prefix + static_cast<size_t>(cbUpper) + 1, packed.get(),
                       static_cast<size_t>(pList->blockSize));
}

int VLIBCListDBSetMeta(VLIBC_BDB *pDb, const char *szKey, const VLIBC_SZ_LIST *pList)
{
    return VLIBCListDBSet1(pDb, szKey, pList, 1);
}
