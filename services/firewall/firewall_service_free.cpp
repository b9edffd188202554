/*
 * Frees a whole service chain with both port lists, saving next before each node goes.
 */
#include <cstdlib>

#include "vexa/firewall.h"

extern "C" void VLIBFirewallServiceFree(VEXA_FW_SERVICE *pList)
{
    while (pList) {
        VEXA_FW_SERVICE *next = pList->next;
        VLIBCSzListFree(pList->pDstPorts);
        VLIBCSzListFree(pList->pSrcPorts);
        free(pList);
        pList = next;
    }
}
