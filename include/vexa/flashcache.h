// The SSD-cache layer: an SSD cache device of the closed SSD-cache library
// put over a volume or an iSCSI LUN space, the top-most row of the layer
// implementation table. Its configuration objects are the library's
// FLASHCACHE_CONFIG records (vexa/closed_libs.h), passed through the layer
// engine as opaque pointers.
#pragma once

#include "vexa/closed_libs.h"
#include "vexa/vspace.h"

// Error codes of the SSD-cache layer beyond core's (vlibc/error_state.h).
enum : int {
    VEXA_ERR_FLASHCACHE_NO_SSD_SPACE = 0x8100, // no SSD-cache space serves the configuration
};

// The "fast_remove" switch of VEXAFlashCacheDoSysctlSet.
enum : int { FLASHCACHE_SYSCTL_FAST_REMOVE = 4 };

extern "C" {

// The layer's slots, as the implementation table calls them.
int FlashCache_Create(const VSPACE_CREATE_INPUT *pInput, char *szDevice);
int FlashCache_Delete(const VSPACE_DELETE_INPUT *pInput);
int FlashCache_Load(const VSPACE_CREATE_INPUT *pInput, char *szDevice);
int FlashCache_UnLoad(const VSPACE_UNLOAD_INPUT *pInput);
int FlashCache_Change(const VSPACE_LAYER_CHANGE_INPUT *pInput);
int FlashCache_Status(const VSPACE_STATUS_INPUT *pInput, int *pAlive);
int FlashCache_Init(int stage);
int FlashCache_CanDo(const VSPACE_CANDO_INPUT *pInput);
int FlashCache_IsSupport(void);
int FlashCache_ConfSearch(const VSPACE_CONFSEARCH_INPUT *pInput, void **ppConfig);
void *FlashCache_ConfigGet(void);
void FlashCache_ConfigFree(void *pConfig);
int FlashCache_Reserved(void);
}
