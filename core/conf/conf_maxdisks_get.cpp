/*
 * Reads "maxdisks" from the platform defaults as a number; 0 also stands for a failed read or
 * non-numeric text.
 */
#include <cstdlib>

#include "conf_int.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

int VLIBCConfMaxdisksGet(void)
{
    char value[64];
    if (VLIBCFileGetKeyValue(vlibc::kPlatformDefaults, "maxdisks", value, sizeof(value), 0) <= 0) {
        VLIBC_LOG("Failed to VLIBCFileGetKeyValue(%s,%s)", vlibc::kPlatformDefaults, "maxdisks");
        return 0;
    }
    return std::atoi(value);
}
