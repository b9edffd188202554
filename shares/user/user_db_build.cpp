// Filling the user caches from the account files.
#include <unistd.h>

#include <ctime>

#include "user_int.h"
#include "vexa/user.h"
#include "vlibc/log.h"

using namespace shares::internal;

int VEXAUserDbBuild(VEXA_USER_DB *pdbUser)
{
    VLIBC_CHECK_ARG(((void *)0) != pdbUser, -1);
    // The times are those of the sources as they are about to be read: a
    // source changed while the build runs is then newer than its cache.
    time_t times[kMaxCacheFiles];
    if (ReadSourceTimes(kUserCacheSet, times) != 0) {
        return -1;
    }
    if (LoadSource(pdbUser->name, kPasswdFile, 7, PasswdLineInsert, pdbUser->uid) != 0) {
        return -1;
    }
    if (LdapBound() && access(kLdapUserFile, F_OK) == 0 &&
        LoadSource(pdbUser->name, kLdapUserFile, 2, LdapUserLineInsert, nullptr) != 0) {
        return -1;
    }
    if (LoadSource(pdbUser->misc, kUserConfFile, 3, nullptr, nullptr) != 0 ||
        LoadSource(pdbUser->appPrivilege, kAppPrivilegeFile, 2, AppPrivilegeLineInsert, nullptr) != 0 ||
        LoadSource(pdbUser->shadow, kShadowFile, 9, ShadowLineInsert, nullptr) != 0) {
        return -1;
    }
    if (StoreCurrentId(pdbUser->uid, kUserConfFile, "_@UID__INDEX@_", 1024, 5120, "#CURRENT_UID") != 0) {
        return -1;
    }
    return StoreSourceTimes(kUserCacheSet, pdbUser, times);
}

int VEXAUserSecretDbBuild(VEXA_USER_SECRET_DB *pdbSecret)
{
    VLIBC_CHECK_ARG(((void *)0) != pdbSecret, -1);
    time_t times[kMaxCacheFiles];
    if (ReadSourceTimes(kUserSecretCacheSet, times) != 0) {
        return -1;
    }
    if (LoadSource(pdbSecret->smb, kSmbPasswdFile, 7, nullptr, nullptr) != 0) {
        return -1;
    }
    return StoreSourceTimes(kUserSecretCacheSet, pdbSecret, times);
}
