// What an array's synchronisation is doing, as a code.
#include <cstring>

#include "raid_int.h"

// Reads the array's sync_action word from sysfs and turns it into its index in a fixed table, so
// "resync" gives 3. An unreadable attribute or unknown word gives -1.
int VEXARaidSyncActionGet(int minor, int *pCode)
{
    if (minor < 0 || !pCode) {
        return -1;
    }
    char path[64];
    char line[32] = "";
    if (!vlibc::FormatInto(path, sizeof(path), "/sys/block/md%d/md/sync_action", minor) ||
        VEXARaidSysfsLineRead(path, line) != 0) {
        return -1;
    }
    line[std::strcspn(line, "\n")] = '\0';
    // The position is the returned code, so reordering entries changes what callers receive.
    static constexpr const char *kActions[] = {"idle", "frozen", "reshape", "resync", "check", "repair", "recover"};
    for (int code = 0; code < static_cast<int>(sizeof(kActions) / sizeof(kActions[0])); ++code) {
        if (std::strcmp(line, kActions[code]) == 0) {
            *pCode = code;
            return 0;
        }
    }
    return -1;
}
