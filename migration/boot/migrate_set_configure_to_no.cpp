// An appliance that was not installed through the web or group installer
// asks for its first configuration again.
#include "boot_int.h"
#include "step/step_int.h"
#include "vexa/migration.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"

int MigrateSetConfigureToNo(void)
{
    if (VLIBCFileIsRegFile("/.WEBINST_OK") == 1 || VLIBCFileIsRegFile("/.GRINST_OK") == 1) {
        return 0;
    }
    if (VLIBCConfInfoSetKeyValue("configured", "no") != 0) {
        MIGRATION_LOG("[%s] Failed to set 'configured' of %s to no", __func__, vlibc::kSystemSettings);
        return -1;
    }
    MIGRATION_LOG("[%s] Success to set 'configured' of %s to no", __func__, vlibc::kSystemSettings);
    return 0;
}
