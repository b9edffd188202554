// A model without deep sleep of its disks keeps no deep-sleep settings.
#include "boot_int.h"
#include "step/step_int.h"
#include "vexa/migration.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"

using namespace migration::internal;

// Drops both deep-sleep keys from the system settings when the platform defaults give no value for
// sata_deep_sleep_en.
int MigrateCheckSataDeepSleepConf(void)
{
    char value[8] = "";
    // A negative result, a failed read, also ends the step here, so settings go only on a definite
    // 0.
    if (VLIBCFileGetKeyValue(vlibc::kPlatformDefaults, "sata_deep_sleep_en", value, sizeof(value), 0) != 0) {
        return 0;
    }
    if (VLIBCFileRemoveKey(vlibc::kSystemSettings, "sata_deep_sleep_en") < 0) {
        MIGRATION_LOG("Failed to VLIBCFiIleRemoveKey: %s", "sata_deep_sleep_en");
    }
    // Tried even if the first removal failed; neither failure changes the returned 0.
    if (VLIBCFileRemoveKey(vlibc::kSystemSettings, "satadeepsleeptimer") < 0) {
        MIGRATION_LOG("Failed to VLIBCFileRemoveKey: %s", "satadeepsleeptimer");
    }
    return 0;
}
