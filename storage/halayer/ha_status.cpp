// The HA layer's status, stage set-up, what it can do and its (absent)
// configurations.
#include "vexa/ha.h"
#include "vexa/halayer.h"
#include "vexa/space.h"
#include "vlibc/log.h"

int HA_Status(const VSPACE_STATUS_INPUT *, int *)
{
    return -1;
}

int HA_Init(int)
{
    return 0;
}

int HA_CanDo(const VSPACE_CANDO_INPUT *pInput)
{
    if (!pInput) {
        VLIBC_LOG("bad parameters");
        return 0;
    }
    return pInput->spaceType == SPACE_TYPE_VOLUME || pInput->spaceType == SPACE_TYPE_LUN ? 1 : 0;
}

int HA_IsSupport(void)
{
    return VEXAHAIsRunning();
}

int HA_ConfSearch(const VSPACE_CONFSEARCH_INPUT *, void **)
{
    return 0;
}

void *HA_ConfigGet(void)
{
    return nullptr;
}

void HA_ConfigFree(void *) {}
