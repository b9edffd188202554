// Snapshot-origin devices: the device-mapper "snapshot-origin" target that a
// volume may carry over its block device so that snapshots can be taken of
// it, its name "vol<N>-origin" and device "/dev/mapper/vol<N>-origin" from
// the volume's reference "/volume<N>", and the snapshot-origin row of the
// layer implementation table.
#pragma once

#include <stdint.h>

#include "vexa/space.h"
#include "vexa/vspace.h"

inline constexpr const char *kSnapOriginModuleInitMarker = "/tmp/snap-origin-module-init";
inline constexpr const char *kSnapOriginDmsetup = "/sbin/dmsetup";

extern "C" {

// The target name of a volume reference, or NULL when the reference is
// not "/volume" with a number of 1 or more; a new text for
// VEXASpaceSnapOriginStrFree.
char *VEXASpaceSnapOriginNameGet(const char *szReference);
// The device path of that target, or NULL.
char *VEXASpaceSnapOriginPathGet(const char *szReference);
void VEXASpaceSnapOriginStrFree(char *sz);
// The size of a block device in 512-byte sectors; 0 when it cannot be read.
uint64_t VEXASpaceDeviceSectorsGet(const char *szDevice);
// Once per boot: removes the origin nodes a previous boot left behind.
int VEXASpaceSnapOriginModuleInit(void);
// Makes the target of the reference over szDevice: 0 with its device path
// in szOut; -1.
int VEXASpaceSnapOriginDmCreate(const char *szReference, const char *szDevice, char *szOut, int cbOut);
// Makes the space's origin over szDevice and records it in the space;
// nothing when the space records one already. 0 / -1.
int VEXASpaceSnapOriginCreate(SPACE_INFO *pSpace, const char *szDevice);
// Removes the target of the reference when szRecorded is its device. 0 / -1.
int VEXASpaceSnapOriginDmRemove(const char *szReference, const char *szRecorded);
// Removes the space's origin and empties its field; nothing when none is
// recorded. 0 / -1.
int VEXASpaceSnapOriginRemove(SPACE_INFO *pSpace);
// Gives the space's origin the size of szDevice. 0 / -1.
int VEXASpaceSnapOriginResize(const char *szDevice, SPACE_INFO *pSpace);
// Records in each volume of the list the origin device found on the
// system. 0, -1 for an empty list.
int VEXASpaceSnapOriginFill(SPACE_INFO *pList);
// Puts the snapshot-origin layer over one space, or takes it off. 0 / -1.
int VEXASpaceSnapshotOriginLayerCreate(SPACE_INFO *pSpace);
int VEXASpaceSnapshotOriginLayerDelete(SPACE_INFO *pSpace);
// Switches the layer on ("enable_snapshot_origin" yes) and puts it over
// every volume: 0 when some volume got it or none failed; otherwise the
// switch goes back to no and -1.
int VEXASpaceSnapshotOriginEnable(void);
// Takes the layer off every volume: 0, -1 when the volumes cannot be
// listed.
int VEXASpaceSnapshotOriginDisable(void);

// The layer's slots, as the implementation table calls them.
int SnapshotOrigin_Create(const VSPACE_CREATE_INPUT *pInput, char *szDevice);
int SnapshotOrigin_Delete(const VSPACE_DELETE_INPUT *pInput);
int SnapshotOrigin_Load(const VSPACE_CREATE_INPUT *pInput, char *szDevice);
int SnapshotOrigin_UnLoad(const VSPACE_UNLOAD_INPUT *pInput);
int SnapshotOrigin_Resize(const VSPACE_RESIZE_INPUT *pInput);
int SnapshotOrigin_Status(const VSPACE_STATUS_INPUT *pInput, int *pAlive);
int SnapshotOrigin_Init(int stage);
int SnapshotOrigin_CanDo(const VSPACE_CANDO_INPUT *pInput);
int SnapshotOrigin_IsSupport(void);
int SnapshotOrigin_ConfSearch(const VSPACE_CONFSEARCH_INPUT *pInput, void **ppConfig);
void *SnapshotOrigin_ConfigGet(void);
void SnapshotOrigin_ConfigFree(void *pConfig);
}
