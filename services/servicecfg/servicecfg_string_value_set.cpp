// Replaces or deletes a top-level text of a service file.
#include "servicecfg_int.h"
#include "vlibc/log.h"

using namespace services::internal;

// Loads the service's JSON tree, changes one top-level key in memory and passes the tree to
// VLIBServicecfgRootObjectSet, whose result is returned. A null szValue deletes the key, while an
// empty string is stored as a text.
int VLIBServicecfgStringValueSet(const char *szService, const char *szKey, const char *szValue)
{
    VLIBC_CHECK_ARG(((void *)0) != szService, -1);
    VLIBC_CHECK_ARG(((void *)0) != szKey, -1);
    JsonObject root;
    if (const int code = ServicecfgServiceLoad(szService, &root)) {
        VLIBC_ERR(code);
        return -1;
    }
    if (!szValue) {
        json_object_object_del(root.get(), szKey);
    } else {
        json_object *text = json_object_new_string(szValue);
        // The add takes over the reference to text only when it succeeds, so the failure path must
        // release it; json_object_put accepts null, which covers a failed allocation.
        if (!text || json_object_object_add(root.get(), szKey, text) != 0) {
            json_object_put(text);
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            return -1;
        }
    }
    return VLIBServicecfgRootObjectSet(szService, root.get());
}
