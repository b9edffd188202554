/*
 * Takes the domain and LDAP users out of the FTP chroot list and keeps the local ones. The
 * enumeration first collects the names in a list owned here, and VEXAFTPDeleteChrootUser then
 * rewrites the file without them. Only names the enumeration reports are dropped, so its settings
 * checks apply here too.
 */
#include "ftputil_int.h"
#include "vexa/ftputil.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

using namespace services::internal;

#define FTP_DEL_LOG(fmt, ...)                                                                                          \
    VLIBC_LOG_TEXT("%s(%d) " fmt, "VEXAFTPDeleteAllChrootDomainUser", __LINE__ __VA_OPT__(, ) __VA_ARGS__)

extern "C" int VEXAFTPDeleteAllChrootDomainUser(void)
{
    vlibc::OwnedList users(VLIBCSzListAlloc(0));
    if (!users) {
        FTP_DEL_LOG("VLIBCSzListAlloc error: %x\n", static_cast<unsigned>(VLIBCErrorCodeGet()));
        return -1;
    }
    // A failed listing is a failure here: an empty answer would report the
    // domain users removed while they are all still there.
    if (FtpChrootUserEnum(kFtpChrootFile, users.ptr(), VEXA_FTP_USER_DOMAIN | VEXA_FTP_USER_LDAP, nullptr, nullptr) <
        0) {
        FTP_DEL_LOG("VEXAFTPChrootUserEnum failed:%x", static_cast<unsigned>(VLIBCErrorCodeGet()));
        return -1;
    }
    // With nobody to remove the file is not rewritten, which also keeps its comments and empty
    // lines.
    if (users.get()->count == 0) {
        return 0;
    }
    if (VEXAFTPDeleteChrootUser(users.get()) != 0) {
        FTP_DEL_LOG("VEXAFTPDeleteChrootUser failed:%x", static_cast<unsigned>(VLIBCErrorCodeGet()));
        return -1;
    }
    return 0;
}
