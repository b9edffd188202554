// The flash calls of the appliance's kernel, behind one small interface.
//
// On the appliance the MTD partitions "/dev/mtd0".."/dev/mtd5" are character
// devices of the MTD subsystem (major 90) and every call here is the real
// ioctl: the standard MEMGETINFO, MEMERASE, MEMLOCK and MEMUNLOCK, and the
// calls that only the appliance's flash driver provides (partition geometry,
// flash-directory entry, the msys partition table). Any other character device
// is refused with ENOTTY, so a driver number never reaches a device it was not
// made for.
//
// Where a partition is a regular file (the simulated appliance, its models
// linked in: include/platform/sim_kernel.h), the calls act on NOR flash:
//
//   /sys/class/mtd/mtdN/size, erasesize   geometry (required), decimal or 0x hex
//   .../writesize, oobsize, type, flags    optional (1, 0, MTD_NORFLASH, 0xC00)
//   .../offset                             where the window starts on its chip
//   .../chip                               optional: path of a chip image that
//                                          several partitions are windows onto
//
//   - Erase fills with 0xFF and must cover whole erase blocks inside the
//     partition (EINVAL); a locked block refuses erase and write (EROFS).
//   - Programming only clears bits: a byte written where the flash is not
//     erased becomes old AND new, and every such byte is counted in
//     .../unerased_bytes. Writes made around this layer (a tool writing the
//     device file with plain write()) are found by the same rule: each device
//     keeps .../shadow, its content as of the last call, and .../stamp, the
//     state the model left the device file in (a write since shows there),
//     and every call first folds the bytes that differ into the chip
//     (reverting bytes of locked blocks and counting them in
//     .../locked_bytes); VPLATMtdSync does only that, for a test that wants
//     the verdict now.
//   - A partition without .../chip is its own chip. With .../chip every
//     partition that names the same image is a window onto it: after each call
//     every window file shows the chip as it is, so a write through one
//     window shows in the overlapping part of another, and the geometry call
//     moves a window without moving the data. Locks of a chip are kept in
//     "<chip>.locked" in chip offsets; those of a lone partition in
//     .../locked.
//   - The geometry call (VPLAT_MTD_SET_PARTITION) needs erase-block aligned
//     numbers inside the chip and rewrites .../offset and .../size (a lone
//     partition grows with erased bytes or is cut). The directory call
//     (VPLAT_MTD_SET_FIS_ENTRY) finds the 256-byte entry of that name in the
//     partition (ENOENT when none) and rewrites its flash base, size and data
//     length, as the driver does on its own, past the locks.
//   - The msys calls keep their table in .../msys_table (eight lines "size
//     datalen") and the formatted block count in .../msys_blocks; a partition
//     call needs a format first and block counts that fit it. Each format
//     and partition call received is appended to .../msys_calls ("format N",
//     "partition N0 .. N7").
//   - Fault injection: .../fail_<call> holding "N" or "N ERRNO" makes the next
//     N such calls fail (EIO unless ERRNO is given). The calls are getinfo,
//     erase, lock, unlock, write, setpart, fisentry, msys_table, msys_format
//     and msys_partition.
//   - Counters kept for tests: unerased_bytes, locked_bytes, erase_count.
//   - Where /sys/class/mtd/model_ns exists, every call adds to it the
//     nanoseconds it spent in the model, in whichever program made it: a
//     benchmark tells the stand-in's share of a run from the product's own.
//
// The MTD driver's buffer (system call 405 of the appliance's kernel) is
// called only in a build for the appliance (VEXA_APPLIANCE_KERNEL): the number
// is unassigned or means another call on other kernels. Elsewhere the call is
// "not provided" (ENOSYS), unless the simulated appliance's models (linked
// in) find an errno in /sys/class/mtd/buffer/reserve_errno or .../release_errno
// (0: the call succeeds); each call appends its operation to
// /sys/class/mtd/buffer/calls when that folder exists.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/ioctl.h>
#include <sys/types.h>

#include <mtd/mtd-user.h>

// The flash driver's own calls (numbers as the appliance's driver defines
// them; never sent to anything but an MTD device).
#define VPLAT_MTD_SET_PARTITION 0x40084D16UL  // VPLAT_MTD_PARTITION *
#define VPLAT_MTD_SET_FIS_ENTRY 0x401C4D17UL  // VPLAT_MTD_FIS_ENTRY *
#define VPLAT_MTD_MSYS_TABLE_GET 0x80044D1AUL // uint32_t[16]: eight {size, data length}
#define VPLAT_MTD_MSYS_FORMAT 0x40044D18UL    // uint32_t *: number of blocks
#define VPLAT_MTD_MSYS_PARTITION 0x40044D19UL // uint32_t[8]: blocks of each partition

enum : int {
    VPLAT_MTD_INFO_SIZE = 32,
    VPLAT_MTD_FIS_ENTRY_SIZE = 256,
    VPLAT_MTD_MSYS_PARTS = 8,
};

extern "C" {

// The geometry call's record.
struct VPLAT_MTD_PARTITION {
    uint32_t ulOffset;
    uint32_t ulSize;
};

// The directory call's record: one entry's name and the three numbers the
// updater changes.
struct VPLAT_MTD_FIS_ENTRY {
    char szName[16];
    uint32_t ulFlashBase;
    uint32_t ulSize;
    uint32_t ulDataLength;
};

// One MTD call on an open partition: 0, or -1 with errno.
int VPLATMtdIoctl(int fd, unsigned long ulRequest, void *pArg);

// Writes at the descriptor's position as the flash takes it: the count
// written, or -1 with errno (EROFS locked, ENOSPC past the end).
ssize_t VPLATMtdWrite(int fd, const void *pBuf, size_t cbBuf);

// Folds writes made around this layer into the model of the partition at
// szDevPath (nothing to do on a real device): 0, or -1 with errno.
int VPLATMtdSync(const char *szDevPath);

// The MTD driver's buffer: reserve (1) or release (0). 0, or -1 with errno;
// ENOSYS when the kernel does not provide the call.
int VPLATMtdBufferCall(int iOp);
}

static_assert(sizeof(VPLAT_MTD_FIS_ENTRY) == 28, "the directory call carries 28 bytes");
static_assert(sizeof(mtd_info_user) == VPLAT_MTD_INFO_SIZE, "MEMGETINFO fills 32 bytes");
