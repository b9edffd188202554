// Rewriting every record of a shadow cache without its password.
#include <cstring>
#include <string>
#include <vector>

#include "user_int.h"
#include "vexa/user.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

// Collects the keys of the shadow cache, then passes each stored line back through
// VEXAUserInsertShadow under its own key. A record that fails does not stop the loop: the others
// are still rewritten, and the result is -1.
int VEXAUserDbClearPassword(VLIBC_BDB *pdbShadow)
{
    VLIBC_CHECK_ARG(((void *)0) != pdbShadow, -1);
    // The keys are collected first: a walk does not go on over records that
    // are stored anew while it runs.
    std::vector<std::string> keys;
    vlibc::Owned<void, VLIBCBdbDataFree> key;
    vlibc::Owned<void, VLIBCBdbDataFree> value;
    size_t cbKey = 0;
    size_t cbValue = 0;
    VLIBCBdbCursorSetType(pdbShadow, VLIBC_BDB_CURSOR_FIRST);
    while (VLIBCBdbCursorGet(pdbShadow, 1, key.ptr(), &cbKey, value.ptr(), &cbValue) == 0) {
        // Kept at its full stored length, so that the later lookup uses exactly the same key
        // bytes.
        keys.emplace_back(static_cast<const char *>(key.get()), cbKey);
    }
    // The loop ends on any failure; only this code means the end was reached, and a partial key
    // list would leave records as they were.
    if (VLIBCErrorCodeGet() != VLIBC_ERR_BDB_NO_MORE) {
        VLIBC_LOG("walk of the shadow cache failed " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        VLIBC_ERR(VEXA_ERR_USER_DB_REWRITE);
        return -1;
    }
    int rc = 0;
    for (const std::string &k : keys) {
        const std::string name(k.c_str());
        int stored = -1;
        if (VLIBCBdbGet(pdbShadow, k.data(), k.size(), value.ptr(), &cbValue) == 0) {
            // strnlen keeps the read within cbValue even without a closing NUL; the length passed
            // on counts one, so 40 characters go in as 41.
            const std::string line(static_cast<const char *>(value.get()),
                                   strnlen(static_cast<const char *>(value.get()), cbValue));
            stored = VEXAUserInsertShadow(pdbShadow, k.data(), static_cast<int>(k.size()), line.c_str(),
                                          static_cast<int>(line.size()) + 1);
        }
        if (stored != 1) {
            VLIBC_LOG("VEXAUserInsertShadow for %s failed " VLIBC_ERR_SUFFIX, name.c_str(), VLIBC_ERR_ARGS);
            VLIBC_ERR(VEXA_ERR_USER_DB_REWRITE);
            rc = -1;
        }
    }
    return rc;
}
