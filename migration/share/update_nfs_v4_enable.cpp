// NFS version 4 switched on where NFS was configured before it existed.
#include "share_int.h"
#include "vexa/migration.h"
#include "vlibc/file.h"

using namespace migration::internal;

int UpdateNfsV4Enable(void)
{
    if (VLIBCFileIsRegFile(kNfsConf) != 1) {
        return 0;
    }
    // A key already present, whatever it says, is the administrator's.
    char value[4];
    if (VLIBCFileGetKeyValue(kNfsConf, "nfsv4_enable", value, sizeof(value), 0) == 0 &&
        VLIBCFileSetKeyValue(kNfsConf, "nfsv4_enable", "yes", nullptr) < 0) {
        MIGRATION_LOG("VLIBCFileSetKeyValue fail szFile=[%s], szKey=[%s], vexaerr=[0x%04X]", kNfsConf, "nfsv4_enable",
                      static_cast<unsigned>(VLIBCErrorCodeGet()));
    }
    return 0;
}
