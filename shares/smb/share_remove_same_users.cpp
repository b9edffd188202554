// A user list with every name once.
#include <cstring>

#include "vexa/smb.h"
#include "vlibc/list.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/str.h"

int RemoveSameUsers(char *szUserList)
{
    if (!szUserList) {
        VLIBC_LOG("szUserList is NULL!!\n");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (szUserList[0] == '\0') {
        return 0;
    }
    vlibc::OwnedList names(VLIBCSzListAlloc(512));
    vlibc::OwnedHash seen(VLIBCSzHashAlloc(512));
    vlibc::OwnedList order(VLIBCSzListAlloc(512));
    if (!names || !seen || !order || VLIBCStrTok(szUserList, ",", names.ptr()) < 0) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    for (int i = 0; i < names.get()->count; ++i) {
        if (VLIBCSzHashSetValue(seen.ptr(), VLIBCSzListGet(names.get(), i), "1") < 0) {
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            return -1;
        }
    }
    if (VLIBCSzHashEnumKey(seen.get(), order.ptr()) < 0) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // The result is never longer than the list it replaces: every name of
    // it came from the list, once, with one comma between two.
    char *out = szUserList;
    for (int i = 0; i < order.get()->count; ++i) {
        const char *name = VLIBCSzListGet(order.get(), i);
        if (i > 0) {
            *out++ = ',';
        }
        const size_t len = std::strlen(name);
        std::memcpy(out, name, len);
        out += len;
    }
    *out = '\0';
    return 1;
}
