// The number of LAN ports is the model's: the system settings take it from
// the platform defaults at every boot.
#include "boot_int.h"
#include "step/step_int.h"
#include "vexa/migration.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"

using namespace migration::internal;

int MigrateCheckInfoMaxLanPort(void)
{
    char ports[32] = "";
    bool ok = false;
    if (VLIBCFileGetKeyValue(vlibc::kPlatformDefaults, "maxlanport", ports, sizeof(ports), 0) < 1) {
        MIGRATION_LOG("[%s] failed to get maxlanport from %s errno=" VLIBC_ERR_SUFFIX, __func__,
                      vlibc::kPlatformDefaults, VLIBC_ERR_ARGS);
    } else if (VLIBCFileSetKeyValue(vlibc::kSystemSettings, "maxlanport", ports, kBootKeyFormat) < 0) {
        MIGRATION_LOG("[%s] failed to set maxlanport(%s) into %s errno=" VLIBC_ERR_SUFFIX, __func__, ports,
                      vlibc::kSystemSettings, VLIBC_ERR_ARGS);
    } else {
        ok = true;
    }
    MIGRATION_LOG("[%s] %s !", __func__, ok ? "Success" : "Failed");
    return ok ? 0 : -1;
}
