// The daylight-saving flag of the clock file (its UTC key).
#include <strings.h>

#include "time_int.h"
#include "vexa/time_settings.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

namespace services::internal {

// The flag sits under the UTC key because WriteClockFile stores it there: "UTC=true" for a zone
// with daylight saving. Case is ignored, any other text gives 0, and a missing or empty value
// returns -1 with *pblDST untouched.
int TimeClockDstGet(const char *szFile, int *pblDST)
{
    char value[64];
    if (VLIBCFileGetKeyValue(szFile, "UTC", value, sizeof(value), 0) <= 0) {
        return -1;
    }
    *pblDST = strcasecmp(value, "true") == 0 ? 1 : 0;
    return 0;
}

} // namespace services::internal

int VEXAZoneIsDayLightSaving(int *pblDST)
{
    // Checked here because TimeClockDstGet writes through the pointer without a test.
    if (!pblDST) {
        VLIBC_LOG_TEXT("%s: parameter error", __func__);
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (services::internal::TimeClockDstGet(services::internal::kTimeClockFile, pblDST) != 0) {
        VLIBC_LOG_TEXT("%s: fail to get UTC", __func__);
        return -1;
    }
    return 0;
}
