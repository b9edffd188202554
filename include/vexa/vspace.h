// Virtual-space layers: the block devices stacked over a space's base
// device (an HA device, a snapshot-origin device, an SSD cache), the table
// of their implementations, the layer status file
// "/tmp/vspace_layer.status" with its lock and its archived copy, the text
// form of one space's entry and the lookups made in it.
#pragma once

#include <stdio.h>

#include "vexa/space.h"
#include "vlibc/hash.h"

// Layer kinds, one bit each; the table order HA, SNAPSHOT_ORG, FCACHE is
// the stacking order from the base device upward.
enum : int {
    VSPACE_KIND_FCACHE = 1,
    VSPACE_KIND_SNAPSHOT_ORG = 2,
    VSPACE_KIND_HA = 4,
    VSPACE_KIND_ALL = 7,
};

// Modes of the layer lock.
enum : int {
    VSPACE_LOCK_SHARED = 1,
    VSPACE_LOCK_EXCLUSIVE = 2,
};

// What an implementation's Create slot answers when it has none.
enum : int { VSPACE_ERR_NO_CREATE = -99 };

// Error codes of the layer operations beyond core's (vlibc/error_state.h).
enum : int {
    VEXA_ERR_VSPACE_STEP = 0x8100,        // a step of a space-level operation failed
    VEXA_ERR_VSPACE_NO_IMPL = 0xBC00,     // no implementation of the kind
    VEXA_ERR_VSPACE_PRESENT = 0xC000,     // the space has the kind already
    VEXA_ERR_VSPACE_UNSUPPORTED = 0xD100, // the kind is not supported on this appliance
};

// Actions of VEXAVirtualSpaceCanDo that the engine itself asks, and the
// stages it passes to a CanDo slot.
enum : int {
    VSPACE_ACTION_CREATE = 0,
    VSPACE_ACTION_DELETE = 1,
    VSPACE_ACTION_LOAD = 2,
    VSPACE_ACTION_UNLOAD = 3,
    VSPACE_ACTION_CHANGE_ALL = 12,
};

// What VEXAVirtualSpaceLayerUnloadAbove hands back: the device under the
// kind, or the kind's own device.
enum : int {
    VSPACE_UNLOAD_UNDER = 1,
    VSPACE_UNLOAD_OWN = 2,
};

// Change mask of the Change slot.
enum : int {
    VSPACE_CHANGE_REFERENCE = 1,
    VSPACE_CHANGE_UUID = 2,
};

inline constexpr const char *kVspaceLayerStatusPath = "/tmp/vspace_layer.status";
inline constexpr const char *kVspaceLayerLockPath = "/tmp/vspace_layer.lock";
inline constexpr const char *kVspaceLayerConfPath = "/etc/space/vspace_layer.conf";

extern "C" {

// Inputs of the implementation slots.
typedef struct _tag_VSPACE_CREATE_INPUT { // Create and Load
    const char *szDevUnder;
    SPACE_INFO *pSpace;
    void *pConfig;
} VSPACE_CREATE_INPUT;

typedef struct _tag_VSPACE_DELETE_INPUT {
    const char *szLayerDev;
    SPACE_INFO *pSpace;
    const char *szDevUnder;
} VSPACE_DELETE_INPUT;

typedef struct _tag_VSPACE_UNLOAD_INPUT {
    const char *szLayerDev;
    SPACE_INFO *pSpace;
} VSPACE_UNLOAD_INPUT;

typedef struct _tag_VSPACE_LAYER_CHANGE_INPUT { // Change
    int mask;                                   // VSPACE_CHANGE_*
    SPACE_INFO *pSpace;
    const char *szOldUuid;
    const char *szNewUuid;
    const char *szNewReference;
} VSPACE_LAYER_CHANGE_INPUT;

typedef struct _tag_VSPACE_RESIZE_INPUT {
    SPACE_INFO *pSpace;
    const char *szDevUnder;
} VSPACE_RESIZE_INPUT;

typedef struct _tag_VSPACE_STATUS_INPUT {
    SPACE_INFO *pSpace;
    const char *szDevice;
} VSPACE_STATUS_INPUT;

typedef struct _tag_VSPACE_CANDO_INPUT {
    int spaceType;
    void *pConfig;
    int action;
    int flags; // bit 0 set when the action is 0
} VSPACE_CANDO_INPUT;

typedef struct _tag_VSPACE_CONFSEARCH_INPUT {
    SPACE_INFO *pSpace;
    void *pConfig;
} VSPACE_CONFSEARCH_INPUT;

// One row of the implementation table: a kind, its name and its 14
// operations; an empty slot means the kind has no such operation.
typedef struct _tag_VSPACE_IMPL {
    int kind;
    const char *szName;
    int (*pfnCreate)(const VSPACE_CREATE_INPUT *pInput, char *szDevice /* 128 bytes */);
    int (*pfnDelete)(const VSPACE_DELETE_INPUT *pInput);
    int (*pfnLoad)(const VSPACE_CREATE_INPUT *pInput, char *szDevice /* 128 bytes */);
    int (*pfnUnLoad)(const VSPACE_UNLOAD_INPUT *pInput);
    int (*pfnChange)(const VSPACE_LAYER_CHANGE_INPUT *pInput);
    int (*pfnResize)(const VSPACE_RESIZE_INPUT *pInput);
    int (*pfnStatus)(const VSPACE_STATUS_INPUT *pInput, int *pAlive);
    int (*pfnInit)(int stage);
    int (*pfnCanDo)(const VSPACE_CANDO_INPUT *pInput);
    int (*pfnIsSupport)(void);
    int (*pfnConfSearch)(const VSPACE_CONFSEARCH_INPUT *pInput, void **ppConfig);
    void *(*pfnConfigGet)(void);
    void (*pfnConfigFree)(void *pConfig);
    int (*pfnReserved)(void);
} VSPACE_IMPL;

// One configuration of a kind, as VEXAVirtualSpaceConfEnum lists them.
typedef struct _tag_VSPACE_CONF {
    int kind;
    void *pConfig;
} VSPACE_CONF;

// One item of an entry ("name:value").
typedef struct _tag_VSPACE_LAYER_ENTRY {
    int kind; // the kind bit, -1 for SPACE, REFERENCE and other names
    char *szName;
    char *szValue;
    struct _tag_VSPACE_LAYER_ENTRY *pNext;
} VSPACE_LAYER_ENTRY;

// What VEXAVirtualSpaceChangeAll tells a space's layers.
typedef struct _tag_VSPACE_CHANGE_INPUT {
    int mask; // VSPACE_CHANGE_*
    SPACE_INFO *pSpace;
    const char *szNewReference;
    const char *szNewUuid;
    void (*pfnNotify)(void); // not called by the change
} VSPACE_CHANGE_INPUT;

// How VEXAVirtualSpaceLayerGet finds an entry: by its key, or by the base
// device of the space.
typedef struct _tag_VSPACE_LAYER_KEY {
    const char *szUuid;
    const char *szDevice;
} VSPACE_LAYER_KEY;

// How VEXAVirtualSpaceLayerPathGet finds an entry: by reference, or by base
// device.
typedef struct _tag_VSPACE_LAYER_FILTER {
    const char *szReference;
    const char *szDevice;
} VSPACE_LAYER_FILTER;

// The implementation table.
const VSPACE_IMPL *VEXAVirtualSpaceImplGet(int kind);
const char *VEXAVirtualSpaceImplNameGet(int kind);
void *VEXAVirtualSpaceImplConfigGet(int kind);
void *VEXAVirtualSpaceImplConfSearch(int kind, const VSPACE_CONFSEARCH_INPUT *pInput);
void *VEXAVirtualSpaceImplConfigFree(int kind, void *pConfig);
int VEXAVirtualSpaceImplIsResizable(int mask);
int VEXAVirtualSpaceConfEnum(VSPACE_CONF **ppTable);
void VEXAVirtualSpaceConfFree(VSPACE_CONF *pTable);

// The lock and the status file.
int VEXAVirtualSpaceLayerLock(int mode, FILE **ppHandle);
void VEXAVirtualSpaceLayerUnlock(FILE **ppHandle);
FILE *VEXAVirtualSpaceLayerOpen(FILE **ppHandle, const char *szMode);
void VEXAVirtualSpaceLayerClose(FILE *pFile, FILE **ppHandle);
int VEXAVirtualSpaceLayerArchive(void);

// Entries.
int VEXAVirtualSpaceLayerEntryParse(const char *szEntry, VLIBC_SZ_HASH **ppHash, VSPACE_LAYER_ENTRY **ppList);
int VEXAVirtualSpaceLayerEntryParseOne(const char *szItem, VLIBC_SZ_HASH **ppHash, VSPACE_LAYER_ENTRY **ppTail,
                                       VSPACE_LAYER_ENTRY **ppHead);
void VEXAVirtualSpaceLayerEntryFree(VSPACE_LAYER_ENTRY *pList);
// A new text for free(), or NULL.
char *VEXAVirtualSpaceLayerEntryTostr(const VLIBC_SZ_HASH *pHash);
char *VEXAVirtualSpaceEntryAppend(char *szCursor, const char *szName, const VLIBC_SZ_HASH *pHash, int first);
int VEXAVirtualSpaceLayerInit(const SPACE_INFO *pSpace, VLIBC_SZ_HASH **ppHash);
int VEXAVirtualSpaceLayerGet(const char *szFile, const VSPACE_LAYER_KEY *pKey, VLIBC_SZ_HASH **ppHash,
                             VSPACE_LAYER_ENTRY **ppList);
int VEXAVirtualSpaceLayerSet(const char *szUuid, const VLIBC_SZ_HASH *pHash);
int VEXAVirtualSpaceLayerDelete(const char *szUuid, int archive);
int VEXAVirtualSpaceCommonInputGet(const SPACE_INFO *pSpace, char **pszUuid, VLIBC_SZ_HASH **ppHash);
void VEXAVirtualSpaceCommonInputFree(char *szUuid, VLIBC_SZ_HASH *pHash);

// Lookups.
int VEXAVirtualSpaceTopPathGet(const VLIBC_SZ_HASH *pHash, char *szBuf, int cbBuf);
int VEXAVirtualSpaceImplPathGet(const VLIBC_SZ_HASH *pHash, int kind, char *szBuf, int cbBuf);
int VEXAVirtualSpaceInfoFill(const VLIBC_SZ_HASH *pHash, SPACE_INFO *pSpace);
int VEXAVirtualSpaceInfoCheck(SPACE_INFO *pSpace);
int VEXAVirtualSpaceLayerNumGet(const SPACE_INFO *pSpace, int *pMask);
int VEXAVirtualSpaceLayerPathGet(const VSPACE_LAYER_FILTER *pFilter, int kind, char *szBuf, int cbBuf);
int VEXAVirtualSpaceLayerSpacepathGet(const char *szLayerDevice, char *szBuf, int cbBuf);

// Space-level operations: 0 / -1; the out buffers receive the space's new
// top device (the base device after VEXAVirtualSpaceDeleteAll).
int VEXAVirtualSpaceCreate(SPACE_INFO *pSpace, int kind, void *pConfig, char *szOut, int cbOut);
int VEXAVirtualSpaceDelete(SPACE_INFO *pSpace, int kind, char *szOut, int cbOut);
int VEXAVirtualSpaceDeleteAll(SPACE_INFO *pSpace, char *szOut, int cbOut);
int VEXAVirtualSpaceChangeAll(const VSPACE_CHANGE_INPUT *pInput);
// 1 allowed, 0 not (the reason recorded), -1 without a space; *pAnswer (when
// given) the second answer of the action.
int VEXAVirtualSpaceCanDo(SPACE_INFO *pSpace, int action, int kind, int *pAnswer);

// Layer steps on a space's entry hash: 0 / -1.
int VEXAVirtualSpaceLayerCreate(int kind, const char *szUnder, SPACE_INFO *pSpace, void *pConfig,
                                VLIBC_SZ_HASH **ppHash, char *szOut, int cbOut);
int VEXAVirtualSpaceLayerLoad(int kind, SPACE_INFO *pSpace, const char *szUnder, void *pConfig, VLIBC_SZ_HASH **ppHash,
                              char *szOut, int cbOut);
int VEXAVirtualSpaceLayerLoadOrCreate(const VSPACE_IMPL *pRow, const char *szUnder, SPACE_INFO *pSpace, void *pConfig,
                                      VLIBC_SZ_HASH **ppHash, char *szOut, int cbOut);
int VEXAVirtualSpaceLayerUnderGet(int kind, const VLIBC_SZ_HASH *pHash, char *szOut, int cbOut);
int VEXAVirtualSpaceLayerUnloadAbove(const char *szUuid, SPACE_INFO *pSpace, int kind, const VLIBC_SZ_HASH *pHash,
                                     int mode, char *szOut, int cbOut);
int VEXAVirtualSpaceLayerUnload(int kind, const char *szLayer, SPACE_INFO *pSpace, VLIBC_SZ_HASH **ppHash, char *szOut,
                                int cbOut);
int VEXAVirtualSpaceLayerUnloadCheck(const VSPACE_IMPL *pRow, const char *szLayer, SPACE_INFO *pSpace,
                                     VLIBC_SZ_HASH **ppHash);
int VEXAVirtualSpaceImplDelete(int kind, const char *szLayer, SPACE_INFO *pSpace, VLIBC_SZ_HASH **ppHash, char *szOut,
                               int cbOut);
int VEXAVirtualSpaceLayerReloadAbove(int kind, const char *szDevice, const char *szUuid, SPACE_INFO *pSpace,
                                     const VLIBC_SZ_HASH *pHash, char *szOut, int cbOut);
int VEXAVirtualSpaceLayerResize(SPACE_INFO *pSpace, int mask, const VLIBC_SZ_HASH *pHash, char *szOut, int cbOut);
// 0 always: a kind's refusal is only logged.
int VEXAVirtualSpaceLayerChange(SPACE_INFO *pSpace, int changeMask, const char *szNewReference, const char *szOldUuid,
                                const char *szNewUuid, int layerMask);
int VEXAVirtualSpaceLayerUnloadAll(SPACE_INFO *pSpace, VLIBC_SZ_HASH **ppHash, char *szOut, int cbOut, int *pMask);
int VEXAVirtualSpaceLayerSetAndFill(const char *szUuid, const VLIBC_SZ_HASH *pHash, SPACE_INFO *pSpace, char *szOut,
                                    int cbOut);
// A step of stage bookkeeping: 0 or 1.
int VEXAVirtualSpaceStageCheck(int stage, int a, int b, int *pFlag, int *pOut);
}
