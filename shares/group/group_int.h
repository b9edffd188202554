// What the group cache functions share.
#pragma once

#include "user/user_int.h"
#include "vexa/group.h"
#include "vexa/user.h"
#include "vlibc/bdb.h"

namespace shares::internal {

// The sources of the group caches.
inline constexpr char kGroupFile[] = "/etc/group";
inline constexpr char kGroupDescFile[] = "/etc/group_desc";
inline constexpr char kLdapGroupFile[] = "/usr/vexa/etc/private/ldap_group";

extern const CacheSet kGroupCacheSet;

// What GroupLineInsert checks members against and writes gids into.
struct GroupLineData {
    VEXA_USER_DB *users; // a complete user cache
    VLIBC_BDB *pdbGid;   // the id file of the group cache
};

// The line callbacks of the group build: 1 stored, 0 skipped, -1 stop.
int GroupLineInsert(VLIBC_BDB *pdbName, const char *szNameUpper, int cbNameUpper, const char *szLine, int cbLine,
                    void *data);
int LdapGroupLineInsert(VLIBC_BDB *pdbName, const char *szNameUpper, int cbNameUpper, const char *szLine, int cbLine,
                        void *data);

} // namespace shares::internal
