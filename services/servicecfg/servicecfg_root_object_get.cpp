// A service's validated configuration object.
#include "servicecfg_int.h"
#include "vlibc/log.h"

using namespace services::internal;

// Loads the file through the shared validating reader and records its error code on failure.
struct json_object *VLIBServicecfgRootObjectGet(const char *szService)
{
    VLIBC_CHECK_ARG(((void *)0) != szService, nullptr);
    JsonObject root;
    if (const int code = ServicecfgServiceLoad(szService, &root)) {
        VLIBC_ERR(code);
        return nullptr;
    }
    // The caller now owns the reference and must release it.
    return root.release();
}
