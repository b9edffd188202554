// FTP: the list of users whom the FTP server confines to their home folders
// ("/usr/vexa/etc/ftpchroot.conf", one user a line: a local user by name, a
// domain user as "DOMAIN\user", an LDAP user with an at sign), and the
// default range of passive FTP ports.
#pragma once

#include "vlibc/list.h"

// User kinds of VEXAFTPChrootUserEnum.
enum : int {
    VEXA_FTP_USER_LOCAL = 0x1,
    VEXA_FTP_USER_DOMAIN = 0x2,
    VEXA_FTP_USER_LDAP = 0x8,
};

extern "C" {

// Adds to the list (which must exist) the chroot users of the kinds, those
// whose name contains the name filter (any case) and, for domain users,
// whose domain is the domain filter; each filter may be NULL. Domain users
// count only on a joined system with domain homes, LDAP users only on a
// bound system with LDAP homes and when no domain users were taken. The
// number of names in the list (0 also on failures).
int VEXAFTPChrootUserEnum(VLIBC_SZ_LIST **ppList, int kinds, const char *szName, const char *szDomain);
// Rewrites the list without the users named (any case), and without its
// comments and empty lines: 0, or -1.
int VEXAFTPDeleteChrootUser(const VLIBC_SZ_LIST *pUsers);
// Removes every domain and LDAP user: 0, or -1.
int VEXAFTPDeleteAllChrootDomainUser(void);
// The default passive port range: 55536 up to 55535 + (maxservices / 32) x 2
// of the platform defaults (128 services when the key is absent). 0, or -1.
int VEXAFTPDefaultPasvPortGet(int *pLow, int *pHigh);
}
