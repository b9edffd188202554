// Opening the share database for one unit of work.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "share_int.h"

VEXA_SHARE_DB *VEXAShareDBOpen(void)
{
    // Only root may change the database: a process that cannot become root
    // reads it.
    const uid_t savedEuid = geteuid();
    const bool bRoot = seteuid(0) == 0;
    auto restore = [&] {
        if (geteuid() != savedEuid && seteuid(savedEuid) != 0) {
            VLIBC_LOG("seteuid(%d) failed. errno=%m", static_cast<int>(savedEuid));
        }
    };

    auto *box = static_cast<VEXA_SHARE_DB *>(std::calloc(1, sizeof(VEXA_SHARE_DB)));
    if (!box) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        restore();
        return nullptr;
    }
    const char *path = shares::internal::kShareDbPath;
    box->pDb = VLIBCBdbOpen(path, bRoot ? (O_RDWR | O_CREAT) : O_RDONLY, 0);
    restore();
    if (!box->pDb) {
        VLIBC_LOG("VLIBCBdbOpen [%s] failed." VLIBC_ERR_SUFFIX, path, VLIBC_ERR_ARGS);
        std::free(box);
        return nullptr;
    }
    return box;
}
