// The name-service switch "/etc/nsswitch.conf" as the LDAP client and the
// domain join need it: the services listed on the "passwd", "shadow" and
// "group" lines, added or removed one at a time, and the LDAP mode that puts
// "ldap" before "winbind" on all three.
#pragma once

enum : int {
    VEXA_LDAP_NSS_REMOVE = 0,
    VEXA_LDAP_NSS_ADD = 1,
};

extern "C" {

// Adds (VEXA_LDAP_NSS_ADD) or removes (VEXA_LDAP_NSS_REMOVE) the service
// on the database's line; any other value changes nothing. Services are
// whole words of the line. 0 when the line is as asked or absent; -1
// (VLIBC_ERR_BAD_ARGUMENT, VLIBC_ERR_NOT_REGULAR no file and no factory copy, VLIBC_ERR_BAD_FORMAT line unreadable).
int VLIBLdapNssSet(const char *szDatabase, const char *szService, int add);
// LDAP on (1): "ldap" then "winbind" on the three lines; off (0): neither
// "ldap" nor "winbind". 0; -1 at the first failure, with the lines already
// rewritten left so.
int VLIBLdapNsswitchSet(int on);
}
