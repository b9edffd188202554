// Login shells speak UTF-8: the locale of "/etc/profile" is set to it.
#include "vexa/migration.h"
#include "vexa/migration_step.h"

int UpdateProfileLocale(void)
{
    if (FileSetOrAddLine("/etc/profile", "export LC_ALL", "export LC_ALL=en_US.UTF-8") != 0) {
        return -1;
    }
    if (FileSetOrAddLine("/etc/profile", "export LANG", "export LANG=en_US.UTF-8") != 0) {
        return -1;
    }
    return 0;
}
