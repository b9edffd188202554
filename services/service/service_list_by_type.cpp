// The services of any of the kinds of a mask: those to restart when the
// address, the MTU or the host name changes, the file protocols, the
// applications.
#include "service_int.h"
#include "vlibc/log.h"

using namespace services::internal;

namespace {

constexpr struct {
    int kind;
    int (*is)(const char *);
} kKinds[] = {
    {VEXA_SERVICE_KIND_IP_SENSITIVE, VLIBServiceIsIPSensitive},
    {VEXA_SERVICE_KIND_MTU_SENSITIVE, VLIBServiceIsMTUSensitive},
    {VEXA_SERVICE_KIND_HOSTNAME_SENSITIVE, VLIBServiceIsHostnameSensitive},
    {VEXA_SERVICE_KIND_FILE_PROTOCOL, VLIBServiceIsFileProtocol},
    {VEXA_SERVICE_KIND_APPLICATION, VLIBServiceIsApp},
};

bool OfKind(const char *szService, int mask)
{
    for (const auto &row : kKinds) {
        if ((mask & row.kind) && row.is(szService) == 1) {
            return true;
        }
    }
    return false;
}

} // namespace

int VLIBServiceListByType(int mask, VLIBC_SZ_LIST **ppslOutService)
{
    VLIBC_CHECK_ARG(((void *)0) != ppslOutService, -1);
    VLIBC_CHECK_ARG(NULL != *ppslOutService, -1);
    vlibc::OwnedList services = ServiceListNew();
    if (!services || VLIBServiceEnum(services.ptr()) != 0) {
        return -1;
    }
    for (int i = 0; i < services.get()->count; ++i) {
        const char *service = VLIBCSzListGet(services.get(), i);
        if (OfKind(service, mask) && ServiceListAdd(ppslOutService, service) != 0) {
            return -1;
        }
    }
    return (*ppslOutService)->count;
}
