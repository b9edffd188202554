// Recording in each volume the origin device that the system has for it.
#include <sys/stat.h>

#include <cstdio>

#include "snaporigin_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

// Walks the list and records the origin path of each volume for which that path is a block device.
// Other entries keep what they had, and a volume without an origin is no error.
int VEXASpaceSnapOriginFill(SPACE_INFO *pList)
{
    if (!pList) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    for (SPACE_INFO *p = pList; p; p = p->pNext) {
        if (p->spaceType != SPACE_TYPE_VOLUME) {
            continue;
        }
        const vlibc::Owned<char, VEXASpaceSnapOriginStrFree> path(VEXASpaceSnapOriginPathGet(p->reference));
        struct stat st;
        // stat follows symbolic links, so a link to a block device counts too.
        if (path && stat(path.get(), &st) == 0 && S_ISBLK(st.st_mode)) {
            std::snprintf(p->snapOriginDevice, sizeof(p->snapOriginDevice), "%s", path.get());
        }
    }
    return 0;
}
