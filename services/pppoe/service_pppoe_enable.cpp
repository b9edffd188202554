// Switches the PPPoE connection on or off.
#include "pppoe_int.h"
#include "vexa/pppoe.h"
#include "vlibc/conf.h"
#include "vlibc/log.h"
#include "vlibc/tool.h"

int VLIBServicePPPoEEnable(int op)
{
    using namespace services::internal;
    VLIBC_CHECK_ARG((op == 1 || op == 0), -1);
    if (op == 1) {
        if (VLIBCConfInfoSetKeyValue(kPppoeEnableKey, "yes") != 0) {
            return -1;
        }
        const int status = vlibc::RunTool({kPppoeStart});
        if (status == 0) {
            return 0;
        }
        // A connection that did not come up is not left switched on.
        VLIBCConfInfoSetKeyValue(kPppoeEnableKey, "no");
        return status == VEXA_PPPOE_START_EXIT_19 ? VEXA_PPPOE_START_EXIT_19 : -1;
    }
    if (VLIBCConfInfoSetKeyValue(kPppoeEnableKey, "no") != 0) {
        VLIBCConfInfoSetKeyValue(kPppoeEnableKey, "yes");
        return -1;
    }
    vlibc::RunTool({kPppoeStop});
    return 0;
}
