// Port 412 is reserved by the new release: a service that was moved onto it
// gets its default port back, and the administrators are told.
#include <cstdio>
#include <cstring>

#include "service_int.h"
#include "step/step_int.h"
#include "vexa/migration_service.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"
#include "vlibc/proc.h"

using namespace migration::internal;

namespace {

constexpr const char *kNotify = "/usr/vexa/bin/vexakrmnotify";
constexpr int kValueBytes = 1024;

} // namespace

int ResetPort412(const char *szService, const char *szKey, const char *szDefaultPort)
{
    if (!szService || !szKey || !szDefaultPort) {
        return -1;
    }
    char value[kValueBytes] = "";
    if (VLIBCFileGetKeyValue(vlibc::kSystemSettings, szKey, value, sizeof(value), 0) <= 0 ||
        std::strcmp(value, "412") != 0) {
        return 0;
    }
    if (VLIBCConfInfoSetKeyValue(szKey, szDefaultPort) != 0) {
        MIGRATION_LOG("failed to reset %s [%m]" VLIBC_ERR_SUFFIX, szKey, VLIBC_ERR_ARGS);
        return -1;
    }
    MIGRATION_LOG("%s conflict: reset to %s [%m]" VLIBC_ERR_SUFFIX, szKey, szDefaultPort, VLIBC_ERR_ARGS);
    // The message is one argument of the notifier, not a shell word.
    char message[kValueBytes];
    std::snprintf(message, sizeof(message), "%s's port 412 conflict, reset to %s.", szService, szDefaultPort);
    VLIBCExec(kNotify, "@administrators", "krmnotify:system_event", message, nullptr);
    return 0;
}
