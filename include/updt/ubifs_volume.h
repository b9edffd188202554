// The boot images of a UBI appliance: files in the volume "ubi0:patch"
// (mounted on "/tmp/bootmnt", with their checksum list) and raw copies in
// the MTD partitions the boot loader reads kernel, ramdisk and vendor data
// from. The image table, its init and its backup are the boot partition's
// (updt/boot_image.h).
#pragma once

extern "C" {

#define UPDT_UBIFS_PATCH_VOLUME "ubi0:patch"
#define UPDT_UBIFS_ROOT_VOLUME "ubi0:rootfs"

// The appliance's flash tools.
#define UPDT_FLASH_ERASE_TOOL "/usr/vexa/bin/flash_erase"
#define UPDT_NAND_WRITE_TOOL "/usr/vexa/bin/nandwrite"
#define UPDT_NAND_DUMP_TOOL "/usr/vexa/bin/nanddump"

enum : int { UPDT_UBIFS_MTD_DEV_ROWS = 3 };

// A partition name of the image table and the MTD device that holds it.
typedef struct _tag_UPDT_UBIFS_MTD_DEV {
    const char *szName;
    const char *szDevice;
} UPDT_UBIFS_MTD_DEV;

extern const UPDT_UBIFS_MTD_DEV gUbifsMtdDevTable[UPDT_UBIFS_MTD_DEV_ROWS];

// The device of a partition name (exact, case matters): 0 with the device,
// or with NULL when the name has none; -1 for a NULL argument.
int UPDTGetUbifsMtdDevice(const char *szName, const char **pszDevice);
// Erases the whole device with the erase tool: 0; -1.
int UPDTEraseMtd(const char *szDevice);
// Writes the image file to the device with the write tool, padded to whole
// pages: 0; -1.
int UPDTWriteMtd(const char *szDevice, const char *szFile);

// Checks the volume against its list and each MTD copy against the patch's
// image: 0; -1.
int VEXAUbifsVolumeVerifyPatch(void);
// Puts the images saved in "vexab@ckup" back into the MTD partitions and
// the volume, with the saved list: 0; -1 when any image could not be put
// back (the others are still restored).
int VEXAUbifsVolumeRestorePatch(void);
}
