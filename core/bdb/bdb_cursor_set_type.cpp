// Choosing where the next cursor read goes.
#include "bdb_int.h"
#include "vlibc/log.h"

int VLIBCBdbCursorSetType(VLIBC_BDB *pDb, int iType)
{
    VLIBC_CHECK_ARG(((void *)0) != pDb, -1);
    VLIBC_CHECK_ARG(VLIBC_BDB_CURSOR_SET <= iType && VLIBC_BDB_CURSOR_PREV >= iType, -1);
    pDb->cursorType = iType;
    return 0;
}
