// The names of one array of a service file: its init jobs, resources,
// requirements, conflicts or firewall sections.
#include "servicecfg_int.h"
#include "vlibc/log.h"

using namespace services::internal;

int VLIBServicecfgConfigInfoGet(const char *szService, int type, VLIBC_SZ_LIST **ppList)
{
    VLIBC_CHECK_ARG(((void *)0) != szService, -1);
    VLIBC_CHECK_ARG(((void *)0) != ppList, -1);
    VLIBC_CHECK_ARG(NULL != *ppList, -1);
    const VEXA_SERVICECFG_CONFIG_INFO *row = ServicecfgConfigInfoRow(type);
    VLIBC_CHECK_ARG(((void *)0) != row, -1);
    JsonObject root;
    if (const int code = ServicecfgServiceLoad(szService, &root)) {
        VLIBC_ERR(code);
        return -1;
    }
    json_object *holder = ServicecfgHolderGet(root.get(), *row);
    if (!holder) {
        return 0;
    }
    return VLIBServicecfgArrayToList(holder, row->szKey, ppList) < 0 ? -1 : 0;
}
