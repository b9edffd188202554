// A user list with every name once.
#include <algorithm>
#include <cstring>

#include "smb_int.h"
#include "vexa/smb.h"
#include "vlibc/hash.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace shares::internal {

namespace {

// The names are listed in the table's slot order, so a table used again
// must place them as a new one of 512 bytes would: one of that shape with
// every slot empty, not merely reset (a reset leaves its slots deleted,
// and a deleted slot moves where a later name lands). A table that grew is
// made anew.
bool MakeFresh(vlibc::OwnedHash &seen)
{
    VLIBC_SZ_HASH *table = seen.get();
    if (table && table->slotCount == VLIBC_SZ_HASH_FIRST_SLOTS && table->areaSize == VLIBC_SZ_HASH_MIN_AREA) {
        VLIBCSzHashReset(table);
        for (int slot = 0; slot < table->slotCount; ++slot) {
            table->slots[slot].value = 0;
        }
        return true;
    }
    seen.reset(VLIBCSzHashAlloc(VLIBC_SZ_HASH_MIN_AREA));
    return static_cast<bool>(seen);
}

} // namespace

int RemoveSameUsers(char *szUserList, vlibc::OwnedHash &seen)
{
    if (!szUserList) {
        VLIBC_LOG("szUserList is NULL!!\n");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (szUserList[0] == '\0') {
        return 0;
    }
    const size_t cbList = std::strlen(szUserList);
    if (!std::memchr(szUserList, ',', cbList)) {
        return 1; // one name: nothing to repeat
    }
    if (vlibc::UniqueNamesInTableOrder(szUserList, cbList, "1")) {
        return 1;
    }
    if (!MakeFresh(seen)) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // Each name once, the empty fields dropped. The names are cut out in
    // place: the table keeps its own copies, and the list is written anew
    // from them below (or mended again when the table fails).
    char *const end = szUserList + cbList;
    for (char *field = szUserList; field;) {
        char *comma = std::strchr(field, ',');
        if (comma) {
            *comma = '\0';
        }
        if (*field != '\0' && VLIBCSzHashSetValue(seen.ptr(), field, "1") < 0) {
            std::replace(szUserList, end, '\0', ',');
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            return -1;
        }
        field = comma ? comma + 1 : nullptr;
    }
    // The names in the table's slot order, the order of its listing. The
    // result is never longer than the list it replaces: every name of it
    // came from the list, once, with one comma between two.
    const VLIBC_SZ_HASH *table = seen.get();
    const char *block = reinterpret_cast<const char *>(table);
    char *out = szUserList;
    for (int slot = 0; slot < table->slotCount; ++slot) {
        if (table->slots[slot].key == 0) {
            continue;
        }
        const char *name = block + table->slots[slot].key;
        if (out != szUserList) {
            *out++ = ',';
        }
        const size_t len = std::strlen(name);
        std::memcpy(out, name, len);
        out += len;
    }
    *out = '\0';
    return 1;
}

} // namespace shares::internal

int RemoveSameUsers(char *szUserList)
{
    vlibc::OwnedHash seen;
    return shares::internal::RemoveSameUsers(szUserList, seen);
}
