// Releases a chain of chip handles.
#include <cstdlib>

#include "vexa/ebox.h"

void VEXAEBoxHandleFree(EBOX_HANDLE *pChain)
{
    while (pChain) {
        EBOX_HANDLE *next = pChain->next;
        std::free(pChain);
        pChain = next;
    }
}
