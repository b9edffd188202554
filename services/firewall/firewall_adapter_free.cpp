/*
 * Releases an adapter together with its rule list; a null adapter is accepted.
 */
#include <cstdlib>

#include "vexa/firewall.h"

extern "C" void VLIBFirewallAdapterFree(VEXA_FW_ADAPTER *pAdapter)
{
    if (!pAdapter) {
        return;
    }
    VLIBFirewallBufRuleFree(pAdapter->pRules);
    free(pAdapter);
}
