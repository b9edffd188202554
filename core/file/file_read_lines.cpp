#include <cstdio>

#include "file_int.h"
#include "vlibc/file.h"
#include "vlibc/list.h"
#include "vlibc/log.h"

using namespace core::internal;

extern "C" int VLIBCFileReadLines(const char *szFile, VLIBC_SZ_LIST **ppList)
{
    VLIBC_CHECK_ARG(((void *)0) != szFile, -1);
    VLIBC_CHECK_ARG(((void *)0) != ppList, -1);
    VLIBC_CHECK_ARG(((void *)0) != *ppList, -1);

    vlibc::UniqueFile in(fopen(szFile, "re"));
    if (!in) {
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    // Pieces of at most 1023 bytes: the callers' line buffers are 1024 bytes,
    // and a longer line is handed over in several items.
    char piece[1024];
    while (fgets(piece, sizeof piece, in.get())) {
        if (VLIBCSzListPush(ppList, piece) < 0) {
            return -1;
        }
    }
    if (ferror(in.get())) {
        VLIBC_ERR(VLIBC_ERR_READ);
        return -1;
    }
    return 0;
}
