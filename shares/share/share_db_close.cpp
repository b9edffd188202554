// Closing the share database: a writer learns here whether its changes
// reached the file.
#include <cstdlib>

#include "share_int.h"

int VEXAShareDBClose(VEXA_SHARE_DB *pShareDb)
{
    VLIBC_CHECK_ARG(((void *)0) != pShareDb, -1);
    const int rc = VLIBCBdbClose(pShareDb->pDb);
    VLIBCBdbDataFree(pShareDb->pKey);
    VLIBCBdbDataFree(pShareDb->pValue);
    std::free(pShareDb);
    return rc == 0 ? 0 : -1;
}
