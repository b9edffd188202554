// An array of the engine's global settings, such as the jobs that are
// restarted instead of reloaded.
#include "servicecfg_int.h"
#include "vlibc/log.h"

using namespace services::internal;

int VLIBServicecfgGlobalConfGet(const char *szKey, VLIBC_SZ_LIST **ppslValue)
{
    VLIBC_CHECK_ARG(((void *)0) != szKey, -1);
    VLIBC_CHECK_ARG(((void *)0) != ppslValue, -1);
    VLIBC_CHECK_ARG(NULL != *ppslValue, -1);
    if (const int code = ServicecfgGlobalListRead(szKey, ppslValue)) {
        VLIBC_ERR(code);
        return -1;
    }
    return 0;
}

namespace services::internal {

int ServicecfgGlobalListRead(const char *szKey, VLIBC_SZ_LIST **ppList)
{
    JsonObject root;
    if (JsonFileRead(kServicecfgGlobal, &root) != 0 || !json_object_is_type(root.get(), json_type_object)) {
        return VEXA_ERR_SERVICECFG_CONTENT;
    }
    return VLIBServicecfgArrayToList(root.get(), szKey, ppList) < 0 ? VLIBC_ERR_OUT_OF_MEMORY : 0;
}

} // namespace services::internal
