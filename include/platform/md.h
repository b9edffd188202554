// The md calls on an open array device, behind one small interface.
//
// On the appliance every call is the kernel's own ioctl on the array's block
// device: the standard GET_ARRAY_INFO and BLKGETSIZE64, and the two calls
// that only the appliance's md driver provides: the array status
// (VPLAT_MD_GET_ARRAY_STATUS, one int: 0 sound, 1 degraded, 2 crashed) and
// the synchronisation status (VPLAT_MD_GET_SYNC_STATUS, three 64-bit
// counters). Those two are sent only to a block device of the md drivers
// (MD_MAJOR, or the "mdp" major of "/proc/devices") and only in a build for
// the appliance's kernel (VEXA_APPLIANCE_KERNEL): other kernels give their
// numbers no meaning, or another one. Anything else is refused with ENOTTY.
//
// Where the array device is a regular file (the simulated appliance's models
// linked in, sim_kernel.h), the calls answer from a model of the array in
// "/sys/kernel/md_model/mdN/" (N the number in the device's name):
//
//   array_info   "name value" lines naming the fields of mdu_array_info_t
//                (major_version, minor_version, level, size, raid_disks,
//                active_disks, spare_disks, ...; decimal, missing ones 0).
//                Without it the array is not running: every call gives
//                ENODEV, as the kernel answers for an md device that was
//                never assembled.
//   size         bytes of the array, for BLKGETSIZE64 (0 when missing)
//   status       the int the array-status call answers (0 when missing)
//   sync         "running done total", the sync-status call's counters
//                (all 0 when missing)
//   fail_<call>  "N" or "N ERRNO": the next N such calls fail (EIO unless
//                ERRNO is given); the calls are info, size, status and sync.
//
// The sysfs attributes of an array ("/sys/block/mdN/md/...") are plain
// fixture files of the simulated appliance and are read as they are.
#pragma once

#include <stdint.h>
#include <sys/ioctl.h>

#include <linux/major.h>

// The two calls of the appliance's md driver, in the driver's own encoding
// (read-only, md type, numbers 0x61 and 0x60).
#define VPLAT_MD_GET_ARRAY_STATUS _IOR(MD_MAJOR, 0x61, int)
#define VPLAT_MD_GET_SYNC_STATUS _IOR(MD_MAJOR, 0x60, VPLAT_MD_SYNC_STATUS)

extern "C" {

// What the sync-status call reads: whether a synchronisation runs (0 none),
// and how much of it is done out of how much, in the kernel's own unit.
typedef struct _tag_VPLAT_MD_SYNC_STATUS {
    uint64_t running;
    uint64_t done;
    uint64_t total;
} VPLAT_MD_SYNC_STATUS;

// One md call on an open array device: 0, or -1 with errno.
int VPLATMdIoctl(int fd, unsigned long ulRequest, void *pArg);

// The device numbers of an open array device: those of the block device,
// or, for an array device of the simulated appliance, MD_MAJOR and N. 0, or
// -1 with errno.
int VPLATMdDeviceGet(int fd, unsigned int *puMajor, unsigned int *puMinor);
}

static_assert(sizeof(VPLAT_MD_SYNC_STATUS) == 24, "the sync-status call reads 24 bytes");
