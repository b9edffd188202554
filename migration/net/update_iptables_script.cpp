// The firewall start script learns the denial-of-service service: it joins
// the list of services, and its variable follows the port-forwarding one.
#include "net_int.h"
#include "step/step_int.h"
#include "vexa/migration.h"
#include "vlibc/file.h"

using namespace migration::internal;

int UpdateIptablesScript(void)
{
    constexpr const char *kOldServices = "\t\tservices=\"$NAT $NATTEST $FW $PORTFW\"";
    constexpr const char *kNewServices = "\t\tservices=\"$NAT $NATTEST $FW $PORTFW $DOS\"";
    constexpr const char *kPortFw = "PORTFW=\"portfw\"";
    constexpr const char *kDos = "DOS=\"fw_dos\"";
    constexpr const char *kPortFwAndDos = "PORTFW=\"portfw\"\nDOS=\"fw_dos\"";

    if (VLIBCFileIsRegFile(kNetIptablesScript) != 1) {
        return 0;
    }
    if (VLIBCFileReplaceLine(kNetIptablesScript, kOldServices, kNewServices, 1) < 0) {
        MIGRATION_LOG("failed to replace S01iptables.sh" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    // The port-forwarding line stays as it was, so only the variable's own
    // line tells that a run before has added it.
    const int dosLines = VLIBCFileReplaceLine(kNetIptablesScript, kDos, kDos, 0);
    if (dosLines < 0) {
        MIGRATION_LOG("failed to replace S01iptables.sh" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    if (dosLines == 0 && VLIBCFileReplaceLine(kNetIptablesScript, kPortFw, kPortFwAndDos, 1) < 0) {
        MIGRATION_LOG("failed to replace S01iptables.sh" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}
