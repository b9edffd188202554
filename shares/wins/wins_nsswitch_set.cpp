// The name-service switch for domain mode.
#include "vexa/ldap.h"
#include "vlibc/log.h"
#include "wins_int.h"

int VLIBWinsNsswitchSet(int on)
{
    // For each database "ldap" is removed first and, only when on is 1, added again after
    // "winbind". A failure returns at once and leaves the databases already handled changed.
    for (const char *database : {"passwd", "shadow", "group"}) {
        if (VLIBLdapNssSet(database, "ldap", VEXA_LDAP_NSS_REMOVE) != 0 ||
            VLIBLdapNssSet(database, "winbind", on == 1 ? VEXA_LDAP_NSS_ADD : VEXA_LDAP_NSS_REMOVE) != 0 ||
            (on == 1 && VLIBLdapNssSet(database, "ldap", VEXA_LDAP_NSS_ADD) != 0)) {
            return -1;
        }
    }
    return 0;
}
