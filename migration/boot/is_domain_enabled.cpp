// Whether the appliance belongs to a Windows domain, as the Samba
// configuration says.
#include "step/step_int.h"
#include "vexa/migration_boot.h"
#include "vexa/wins.h"

int IsDomainEnabled(void)
{
    char name[256] = "";
    int joined = 0;
    if (WINIQuery1(name, sizeof(name), &joined, nullptr) < 0) {
        MIGRATION_LOG("Failed to WINIQuery1." VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return 0;
    }
    return joined;
}
