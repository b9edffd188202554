// A user list with every name once.
#include <cstring>
#include <string>
#include <string_view>

#include "vexa/smb.h"
#include "vlibc/list.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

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
    if (!std::strchr(szUserList, ',')) {
        return 1; // one name: nothing to repeat
    }
    vlibc::OwnedHash seen(VLIBCSzHashAlloc(512));
    vlibc::OwnedList order(VLIBCSzListAlloc(512));
    if (!seen || !order) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // Each name once, the empty fields dropped.
    std::string name;
    for (std::string_view rest(szUserList); !rest.empty();) {
        const size_t comma = rest.find(',');
        name.assign(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (!name.empty() && VLIBCSzHashSetValue(seen.ptr(), name.c_str(), "1") < 0) {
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
