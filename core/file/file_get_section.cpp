#include "file_int.h"
#include "vlibc/hash.h"
#include "vlibc/log.h"
#include "vlibc/section.h"

using namespace core::internal;

extern "C" int VLIBCFileGetSection(const char *szFile, const char *szSection, VLIBC_SZ_HASH **ppHash)
{
    VLIBC_CHECK_ARG(((void *)0) != szFile, -1);
    VLIBC_CHECK_ARG(((void *)0) != szSection, -1);
    VLIBC_CHECK_ARG(((void *)0) != ppHash, -1);
    VLIBC_CHECK_ARG(((void *)0) != *ppHash, -1);

    vlibc::UniqueFile in(fopen(szFile, "re"));
    if (!in) {
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    // A read error ends the file where it came, as for a reader of lines.
    vlibc::SectionFile file;
    file.Read(in.get());
    return file.Get(szSection, ppHash);
}
