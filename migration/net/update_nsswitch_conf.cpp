// The name-service switch follows the directory service the appliance is
// bound to: LDAP before a Windows domain.
#include "net_int.h"
#include "step/step_int.h"
#include "vexa/ldap.h"
#include "vexa/migration.h"
#include "vexa/wins.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"

using namespace migration::internal;

int UpdateNsswitchConf(void)
{
    if (VLIBCFileCheckKeyValue(vlibc::kSystemSettings, "ldapbinded", "yes", 0) == 1) {
        if (VLIBLdapNsswitchSet(1) != 0) {
            MIGRATION_LOG("Failed to set ldap to [%s]", kNetNsswitch);
            return -1;
        }
        return 0;
    }
    if (VLIBCFileCheckKeyValue(vlibc::kSystemSettings, "domainjoined", "yes", 0) == 1) {
        if (VLIBWinsNsswitchSet(1) != 0) {
            MIGRATION_LOG("Failed to set winbind to [%s]", kNetNsswitch);
            return -1;
        }
    }
    return 0;
}
