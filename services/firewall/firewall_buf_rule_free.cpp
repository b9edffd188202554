/*
 * Frees a whole rule chain, saving each next pointer before its node goes.
 */
#include <cstdlib>

#include "vexa/firewall.h"

extern "C" void VLIBFirewallBufRuleFree(VEXA_FW_RULES *pList)
{
    while (pList) {
        VEXA_FW_RULES *next = pList->next;
        free(pList->szPorts);
        free(pList);
        pList = next;
    }
}
