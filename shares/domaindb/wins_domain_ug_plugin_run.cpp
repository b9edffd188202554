// The directory-service plug-ins told before and after a rebuild, and the
// test for a fetched list.
#include <sys/stat.h>

#include "domaindb_int.h"
#include "vlibc/log.h"

using namespace shares::internal;

int WinsDomainUGPluginRun(int stage, PVEXA_PLUGIN pPlugin, int iType, int result)
{
    VLIBC_CHECK_ARG(((void *)0) != pPlugin, -1);
    if (VLIBPluginSetArg(pPlugin, "SERVER_TYPE", "domain") != 0 ||
        VLIBPluginSetArg(pPlugin, "DB_TYPE", iType == VEXA_DOMAIN_UG_GROUP ? "group" : "user") != 0 ||
        (stage == VEXA_PLUGIN_POST && VLIBPluginSetIntArg(pPlugin, "RESULT", result) != 0)) {
        return -1;
    }
    return VLIBPluginAction(stage, pPlugin);
}

int DomainListFileCheck(const char *szPath)
{
    struct stat st;
    return szPath && stat(szPath, &st) == 0 && st.st_size > 0 ? 0 : -1;
}
