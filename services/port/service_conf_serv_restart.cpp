/*
 * Carries out the reloads picked by the bits of one mask, in a fixed order: firewall, router tool,
 * relay daemon. The first step that fails ends the call with -1, so later steps do not run and
 * earlier ones stay done.
 */
#include "port_int.h"
#include "vlibc/log.h"
#include "vlibc/tool.h"

using namespace services::internal;

extern "C" int VLIBServiceConfServRestart(int restart)
{
    VLIBC_CHECK_ARG(restart >= 1 && restart <= 31, -1);

    if ((restart & VEXA_SERVICE_CONF_RESTART_FIREWALL) && VLIBFirewallReload() != 0) {
        return -1;
    }
    if (restart & VEXA_SERVICE_CONF_RESTART_ROUTER) {
        const std::vector<std::string> argv = {kRouterTool, "--hup"};
        if (vlibc::RunTool(argv) != 0) {
            VLIBC_ERR(VLIBC_ERR_CHILD);
            VLIBC_LOG("%s failed!" VLIBC_ERR_SUFFIX, vlibc::ToolCommandText(argv).c_str(), VLIBC_ERR_ARGS);
            return -1;
        }
    }
    // Other bits within 1 to 31 are accepted but reload nothing here, so the relay daemon is left
    // alone.
    if ((restart & (VEXA_SERVICE_CONF_RESTART_FIREWALL | VEXA_SERVICE_CONF_RESTART_ROUTER)) == 0) {
        return 0;
    }
    // The relay daemon forwards what the firewall and router rules allow.
    if (VLIBNetService(VEXA_NET_SERVICE_RELAY, VEXA_NET_SERVICE_RELOAD, nullptr) < 0) {
        VLIBC_LOG("Failed to reload the relay daemon" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}
