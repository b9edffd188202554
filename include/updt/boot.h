// The boot partition shared with the appliance's other programs: the
// USB-boot switch, the system-wide boot lock with the mount of the partition,
// and the names of the system patch files.
#pragma once

extern "C" {

// Non-zero when the system boots from the USB/dynamic-module boot device.
#define SZF_SYS_HAS_DYN_MODULE "/proc/sys/kernel/vexa_dyn_module"
// The kernel's count of boot-partition users ("1" raises it, "0" lowers it).
#define SZF_SYS_INSTALL_FLAG "/proc/sys/kernel/vexa_install_flag"

#define VEXA_BOOT_SEM_KEY 0x15640735
#define VEXA_BOOT_DEVICE "/dev/vexaboot2"
#define VEXA_BOOT_MOUNT_POINT "/tmp/bootmnt"

enum : int {
    VEXA_BOOT_PATH_SIZE = 4096,
    VEXA_SYSTEM_PATCH_FILES = 4,
    VEXA_SYSTEM_PATCH_NAME_SIZE = 64,
};

// The switch's integer; 0 when it cannot be read.
int VEXAManutilIsUsbBoot(void);

// Take the lock and mount the default device (1), or unmount and release (0).
int VEXABootUnlock(void);
int VEXABootLock(void);
// op 1 takes the lock and mounts szDevPath (NULL: the default device) on
// the mount point; any other op unmounts it and releases the lock, when this
// process holds it. 0, or -1 with the lock released.
int VEXABootLockSet(const char *szDevPath, int op);

// The semaphore's identifier, created with value 1 by its first user: 1, or 0.
int VEXABootSemGet(int *piSemId);
// Posts the semaphore this process holds: 1, or 0.
int Signal(void);
// Lowers the install flag (USB boot) and posts the semaphore: 1, or 0 when
// the flag could not be written.
int VEXABootRelease(void);

// Copies the table of system patch file names ("zImage", "rd.bin",
// "updater", "VERSION", 64 bytes each) into pBuf, as many as fit in cbBuf,
// and their number into *piCount: 0, or -1.
int VEXASystemPatchFileGet(char *pBuf, int cbBuf, int *piCount);
}
