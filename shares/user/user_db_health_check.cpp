// Whether cache files look whole.
#include <sys/stat.h>

#include "user_int.h"
#include "vexa/user.h"
#include "vlibc/log.h"

// Walks a NULL-terminated list of paths and returns 0 at the first one that stat cannot examine or
// that is shorter than kHealthyCacheBytes. Contents are not read, and an empty list gives 1.
int VEXAUserDbHealthCheck(const char *const *rgszFiles)
{
    VLIBC_CHECK_ARG(((void *)0) != rgszFiles, 0);
    for (const char *const *pszFile = rgszFiles; *pszFile; ++pszFile) {
        struct stat st;
        if (stat(*pszFile, &st) != 0) {
            VLIBC_LOG("stat(%s) failed (errno=%m)", *pszFile);
            VLIBC_ERR(VLIBC_ERR_STAT);
            return 0;
        }
        if (st.st_size < shares::internal::kHealthyCacheBytes) {
            VLIBC_LOG("Wrong size of %s (%lld)", *pszFile, static_cast<long long>(st.st_size));
            return 0;
        }
    }
    return 1;
}
