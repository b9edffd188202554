// A top-level text of a service file, such as its run key or one of its
// flags, cut to the caller's buffer.
#include <cstdio>

#include "servicecfg_int.h"
#include "vlibc/log.h"

using namespace services::internal;

int VLIBServicecfgStringValueGet(const char *szService, const char *szKey, char *szValue, int cbValue)
{
    VLIBC_CHECK_ARG(((void *)0) != szService, -1);
    VLIBC_CHECK_ARG(((void *)0) != szKey, -1);
    VLIBC_CHECK_ARG(((void *)0) != szValue, -1);
    VLIBC_CHECK_ARG(0 < cbValue, -1);
    JsonObject root;
    if (const int code = ServicecfgServiceLoad(szService, &root)) {
        VLIBC_ERR(code);
        return -1;
    }
    json_object *value = nullptr;
    if (!json_object_object_get_ex(root.get(), szKey, &value)) {
        return 0;
    }
    if (!json_object_is_type(value, json_type_string)) {
        VLIBC_ERR(VEXA_ERR_SERVICECFG_CONTENT);
        return -1;
    }
    // The readers of flags and of the run key compare a short word: a
    // longer text is cut to their buffer on purpose.
    snprintf(szValue, static_cast<size_t>(cbValue), "%s", json_object_get_string(value));
    return 1;
}
