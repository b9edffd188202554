#include "firewall_int.h"
#include "vlibc/log.h"
#include "vlibc/tool.h"

using namespace services::internal;

extern "C" int VLIBFirewallRulesReload(const char *szDir, const int *pFlag)
{
    VLIBC_CHECK_ARG(((void *)0) != szDir, -1);
    VLIBC_CHECK_ARG(((void *)0) != pFlag, -1);

    // The script's exit status is its answer: anything but 0 is a reload
    // that did not happen.
    const int ret = vlibc::RunTool({kFwScript, "force-reload", *pFlag ? "1" : "0", szDir});
    if (ret != 0) {
        VLIBC_ERR(VLIBC_ERR_CHILD);
        VLIBC_LOG("Failed to do command '%s force-reload %s'. ret=%d", kFwScript, szDir, ret);
        return -1;
    }
    return 0;
}
