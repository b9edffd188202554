// One collator for the life of the process: opening one costs far more than
// the comparisons it serves, and the system never changes its locale.
#include <unicode/ucol.h>

#include "vlibc/log.h"
#include "vlibc/unicode.h"

namespace {

UCollator *gCollator = nullptr;

} // namespace

UCollator *VLIBCUnicodeOpenCollator(void)
{
    if (gCollator) {
        return gCollator;
    }
    const char *szLocale = nullptr;
    if (VLIBCUnicodeGetLocale(nullptr, &szLocale) < 0) {
        return nullptr;
    }
    UErrorCode status = U_ZERO_ERROR;
    gCollator = ucol_open(szLocale, &status);
    if (!gCollator || U_FAILURE(status)) {
        if (gCollator) {
            ucol_close(gCollator);
            gCollator = nullptr;
        }
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return nullptr;
    }
    return gCollator;
}
