// One share of the rebuilt database, from the pairs of its smb.conf section.
#include "share_int.h"
#include "vexa/migration_share.h"
#include "vexa/smb.h"
#include "vlibc/owner.h"

int ShareDBSetOne(VEXA_SHARE_DB *pShareDb, const VLIBC_SZ_HASH *pHash, const char *szName)
{
    if (!pShareDb || !pHash || !szName) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (VLIBCSzHashPairNum(pHash) <= 0) {
        return -1;
    }
    // The user lists are taken as the old file spells them: the account
    // databases of the new release may not be built yet.
    const vlibc::Owned<VEXA_SHARE, VEXAShareFree> share(VLIBShareAllocFromConf(szName, pHash, 0));
    if (!share) {
        MIGRATION_LOG("VLIBShareAllocFromConf [%s] failed. vexaerr=0x%04X", szName,
                      static_cast<unsigned>(VLIBCErrorCodeGet()));
        return -1;
    }
    if (VEXAShareDBSet(pShareDb, nullptr, share.get()) < 0) {
        MIGRATION_LOG("VEXAShareDBSet failed. vexaerr=0x%04X", static_cast<unsigned>(VLIBCErrorCodeGet()));
        return -1;
    }
    return 0;
}
