// Brings a stopped or paused service back, then the services that depend
// on it, the nearest first. A service that still lacks a resource or whose
// requirement is disabled stays as it is; that is no failure of the resume.
#include "service_int.h"
#include "vlibc/log.h"

using namespace services::internal;

namespace {

constexpr int kResumable = VEXA_SERVICE_STATUS_STOPPED | VEXA_SERVICE_STATUS_PAUSED;

} // namespace

int VLIBServiceResume(const char *szService)
{
    int status = 0;
    if (ServiceSwitchableStatus(szService, &status) != 0) {
        return -1;
    }
    if (!(status & kResumable)) {
        return 0;
    }
    vlibc::OwnedList services = ServiceListNew();
    if (!services || VLIBServiceReverseTraversal(szService, services.ptr()) != 0 ||
        VLIBCSzListPush(services.ptr(), szService) < 0) {
        return -1;
    }
    int ret = 0;
    for (int i = services.get()->count - 1; i >= 0; --i) {
        const char *service = VLIBCSzListGet(services.get(), i);
        if (VLIBServiceStatusGet(service, &status) != 0) {
            ret = -1;
            continue;
        }
        if (!(status & kResumable) || VLIBServiceStart(service, 0) == 0) {
            continue;
        }
        const int code = VLIBCErrorCodeGet();
        if (code != VEXA_ERR_SERVICE_DEPENDENCY && code != VEXA_ERR_SERVICE_RESOURCE) {
            ret = -1;
        }
    }
    return ret;
}
