// One step of a cursor walk.
#include <cerrno>

#include "bdb_int.h"
#include "vlibc/log.h"

using namespace core::internal;

namespace {

// A fresh handle's next and prev start at the first and the last record,
// also when a store has used the library's cursor meanwhile.
unsigned int SeqFlag(int cursorType, int cursorState)
{
    if (cursorState == 1 && cursorType == VLIBC_BDB_CURSOR_NEXT) {
        return R_FIRST;
    }
    if (cursorState == 1 && cursorType == VLIBC_BDB_CURSOR_PREV) {
        return R_LAST;
    }
    switch (cursorType) {
    case VLIBC_BDB_CURSOR_SET:
        return R_CURSOR;
    case VLIBC_BDB_CURSOR_FIRST:
        return R_FIRST;
    case VLIBC_BDB_CURSOR_LAST:
        return R_LAST;
    case VLIBC_BDB_CURSOR_PREV:
        return R_PREV;
    default:
        return R_NEXT;
    }
}

// After a record is read (or passed over as hidden) the next read moves on
// in the walk's direction: callers choose where a walk starts once and then
// read until the end.
int TypeAfterRead(int cursorType)
{
    switch (cursorType) {
    case VLIBC_BDB_CURSOR_SET:
    case VLIBC_BDB_CURSOR_FIRST:
        return VLIBC_BDB_CURSOR_NEXT;
    case VLIBC_BDB_CURSOR_LAST:
        return VLIBC_BDB_CURSOR_PREV;
    default:
        return cursorType;
    }
}

} // namespace

int VLIBCBdbCursorGet(VLIBC_BDB *pDb, int fSkipHidden, void **ppKey, size_t *pcbKey, void **ppData, size_t *pcbData)
{
    VLIBC_CHECK_ARG(((void *)0) != pDb, -1);
    VLIBC_CHECK_ARG(NULL != pDb->db, -1);
    VLIBC_CHECK_ARG(NULL != ppKey, -1);
    VLIBC_CHECK_ARG(NULL != pcbKey, -1);
    VLIBC_CHECK_ARG(NULL != ppData, -1);
    VLIBC_CHECK_ARG(NULL != pcbData, -1);
    for (;;) {
        DBT key = {};
        DBT value = {};
        if (pDb->cursorType == VLIBC_BDB_CURSOR_SET) {
            VLIBC_CHECK_ARG(NULL != *ppKey && 0 < *pcbKey, -1);
            VLIBCBdbDbtSet(&key, *ppKey, *pcbKey);
        }
        const int rc = pDb->db->seq(pDb->db, &key, &value, SeqFlag(pDb->cursorType, pDb->cursorState));
        pDb->cursorState = 2;
        if (rc < 0) {
            return BDB_CALL_FAILED("seq", false, VLIBC_ERR_BDB_READ);
        }
        if (rc > 0) {
            VLIBC_ERR(VLIBC_ERR_BDB_NO_MORE);
            return -1;
        }
        if (VLIBCBdbDbtCopyout(ppKey, pcbKey, &key, 0) != 0 || VLIBCBdbDbtCopyout(ppData, pcbData, &value, 1) != 0) {
            return -1;
        }
        pDb->cursorType = TypeAfterRead(pDb->cursorType);
        if (fSkipHidden == 1 && KeyIsHidden(*ppKey, *pcbKey)) {
            continue;
        }
        return 0;
    }
}
