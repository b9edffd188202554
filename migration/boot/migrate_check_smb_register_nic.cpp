// The interfaces Samba registers its name on are only those the appliance
// still has: a removed card or a renamed port is dropped from the list.
#include <cstdio>

#include "vexa/migration.h"
#include "vexa/wins.h"
#include "vlibc/owner.h"
#include "vlibc/str.h"

int MigrateCheckSmbRegisterNic(void)
{
    vlibc::OwnedList nics(VLIBCSzListAlloc(1024));
    int cbJoined = 100;
    vlibc::UniqueMalloc<char> joined(static_cast<char *>(calloc(static_cast<size_t>(cbJoined), 1)));
    if (!nics || !joined) {
        return -1;
    }
    VEXA_WIN_ADVCONF conf;
    if (VLIBWinsGetAdvConf(&conf) != 0) {
        return -1;
    }
    if (!conf.szRegisterNic[0]) {
        return 0;
    }
    const int listed = VLIBCStrSep(conf.szRegisterNic, ",", nics.ptr());
    if (listed < 0) {
        return -1;
    }
    const int kept = VLIBWinsCheckNic(nics.get());
    if (kept < 0) {
        return -1;
    }
    if (kept == listed) {
        return 0;
    }
    conf.szRegisterNic[0] = '\0';
    if (kept > 0) {
        if (VLIBCSzListJoin(nics.get(), ",", joined.ptr(), &cbJoined) < 0) {
            return -1;
        }
        // The kept names are a part of the list read from this field, so
        // they fit it.
        std::snprintf(conf.szRegisterNic, sizeof(conf.szRegisterNic), "%s", joined.get());
    }
    return VLIBWinsSetAdvConf(&conf, VEXA_WINS_ADVCONF_DOMAIN) == 0 ? 0 : -1;
}
