// The free functions of the port definition records: each frees a whole
// list with everything its items own.
#include <cstdlib>

#include "vexa/port.h"

extern "C" void VLIBServiceConfPortFree(VEXA_SERVICE_CONF_PORT *pList)
{
    while (pList) {
        VEXA_SERVICE_CONF_PORT *next = pList->next;
        free(pList);
        pList = next;
    }
}

extern "C" void VLIBServiceConfSectionFree(VEXA_SERVICE_CONF_SECTION *pList)
{
    while (pList) {
        VEXA_SERVICE_CONF_SECTION *next = pList->next;
        VLIBServiceConfPortFree(pList->pSrcPorts);
        VLIBServiceConfPortFree(pList->pDstPorts);
        free(pList);
        pList = next;
    }
}

extern "C" void VLIBServiceConfFree(VEXA_SERVICE_CONF *pList)
{
    while (pList) {
        VEXA_SERVICE_CONF *next = pList->next;
        VLIBServiceConfSectionFree(pList->pSections);
        free(pList);
        pList = next;
    }
}
