// The configured time zone applied again, so that the zone files of the new
// release are the ones in force.
#include <cstdlib>

#include "step/step_int.h"
#include "vexa/migration.h"
#include "vexa/time_settings.h"
#include "vlibc/error_state.h"
#include "vlibc/owner.h"

int UpdateTimeZone(void)
{
    char zone[256] = "";
    int cbZone = 0;
    const char *name = zone;
    vlibc::UniqueMalloc<char> longZone;
    if (VEXAZoneGet(zone, sizeof(zone), &cbZone) != 0) {
        if (VLIBCErrorCodeGet() != VLIBC_ERR_BUFFER_TOO_SMALL || cbZone <= 0) {
            MIGRATION_LOG("get timezone failed");
            return -1;
        }
        longZone.reset(static_cast<char *>(calloc(static_cast<size_t>(cbZone), 1)));
        if (!longZone) {
            return -1;
        }
        if (VEXAZoneGet(longZone.get(), cbZone, &cbZone) != 0) {
            MIGRATION_LOG("get timezone failed");
            return -1;
        }
        name = longZone.get();
    }
    VLIBC_LOG_WARNING_TEXT("update zoneinfo: %s", name);
    // The switch goes through the time-zone functions, which also write the
    // clock file's daylight-saving flag for the zone and hand the zone to
    // the kernel through the platform's call.
    if (VEXAZoneSet(name) < 0) {
        MIGRATION_LOG("set timezone failed");
        return -1;
    }
    return 0;
}
