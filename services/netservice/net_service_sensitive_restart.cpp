// Restarts the services that a network change concerns.
#include "netservice_int.h"
#include "vexa/service.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace services::internal {

int NetServiceSensitiveRestart(int sensitivity)
{
    vlibc::OwnedList services(VLIBCSzListAlloc(VLIBC_SZ_LIST_MIN_BYTES));
    if (!services) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // A failed listing ends here before anything is restarted; an empty list is no failure and
    // gives 0.
    if (VLIBServiceListByType(sensitivity, services.ptr()) < 0) {
        return -1;
    }
    int ret = 0;
    for (int i = 0; i < services.get()->count; ++i) {
        const char *service = VLIBCSzListGet(services.get(), i);
        if (VLIBServiceRestart(service) != 0) {
            VLIBC_LOG("Failed to restart service [%s] " VLIBC_ERR_SUFFIX, service, VLIBC_ERR_ARGS);
            // The loop goes on after a failure: if the second of three restarts fails, the third
            // still runs and the result stays -1.
            ret = -1;
        }
    }
    return ret;
}

} // namespace services::internal
