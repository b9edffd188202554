/*
 * Finds a service by exact, case-sensitive name; the first match wins and a null name finds
 * nothing.
 */
#include <cstring>

#include "vexa/firewall.h"

extern "C" VEXA_FW_SERVICE *VLIBFirewallServiceFind(VEXA_FW_SERVICE *pList, const char *szName)
{
    if (!szName) {
        return nullptr;
    }
    for (VEXA_FW_SERVICE *s = pList; s; s = s->next) {
        if (strcmp(s->szName, szName) == 0) {
            return s;
        }
    }
    return nullptr;
}
