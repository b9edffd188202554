// The run key of a service: whether it starts ("yes"), stays off ("no") or
// waits to be resumed ("pause").
#include <strings.h>

#include "servicecfg_int.h"
#include "vlibc/log.h"

namespace {

constexpr struct {
    const char *word;
    int runkey;
} kRunkeys[] = {
    {"yes", VEXA_SERVICE_RUNKEY_YES},
    {"no", VEXA_SERVICE_RUNKEY_NO},
    {"pause", VEXA_SERVICE_RUNKEY_PAUSE},
};

} // namespace

int VLIBServicecfgServiceRunkeyGet(const char *szService, int *pRunkey)
{
    VLIBC_CHECK_ARG(((void *)0) != szService, -1);
    VLIBC_CHECK_ARG(((void *)0) != pRunkey, -1);
    // Read into the bytes of the longest word: older writers' longer words
    // that begin with one of them read as that word.
    char word[VEXA_SERVICECFG_RUNKEY_BYTES] = "";
    const int got = VLIBServicecfgStringValueGet(szService, "auto_start", word, sizeof(word));
    if (got < 0) {
        return -1;
    }
    if (got == 1) {
        for (const auto &row : kRunkeys) {
            if (strcasecmp(word, row.word) == 0) {
                *pRunkey = row.runkey;
                return 0;
            }
        }
    }
    VLIBC_ERR(VEXA_ERR_SERVICECFG_CONTENT);
    return -1;
}
