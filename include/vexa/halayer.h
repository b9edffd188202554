// The HA layer: the DRBD device of the high-availability library over a
// space's base device, the lowest row of the layer implementation table.
// Its work is the library's, reached through the proxies of vexa/ha.h.
#pragma once

#include "vexa/vspace.h"

extern "C" {

// The layer's slots, as the implementation table calls them.
int HA_Create(const VSPACE_CREATE_INPUT *pInput, char *szDevice);
int HA_Delete(const VSPACE_DELETE_INPUT *pInput);
int HA_Load(const VSPACE_CREATE_INPUT *pInput, char *szDevice);
int HA_UnLoad(const VSPACE_UNLOAD_INPUT *pInput);
int HA_Resize(const VSPACE_RESIZE_INPUT *pInput);
int HA_Status(const VSPACE_STATUS_INPUT *pInput, int *pAlive);
int HA_Init(int stage);
int HA_CanDo(const VSPACE_CANDO_INPUT *pInput);
int HA_IsSupport(void);
int HA_ConfSearch(const VSPACE_CONFSEARCH_INPUT *pInput, void **ppConfig);
void *HA_ConfigGet(void);
void HA_ConfigFree(void *pConfig);
}
