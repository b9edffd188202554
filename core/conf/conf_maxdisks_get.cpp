#include <cstdlib>

#include "conf_int.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

int VLIBCConfMaxdisksGet(void)
{
    char value[64];
    if (VLIBCFileGetKeyValue(core::internal::kConfDefaultsPath, "maxdisks", value, sizeof(value), 0) <= 0) {
        VLIBC_LOG("Failed to VLIBCFileGetKeyValue(%s,%s)", core::internal::kConfDefaultsPath, "maxdisks");
        return 0;
    }
    return std::atoi(value);
}
