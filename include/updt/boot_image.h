// The row of the boot-image table that every platform's stage P works from,
// and the boot images on the x86 boot partition: which images the patch carries,
// saving the installed ones on the target volume, copying the new ones in
// with a rebuilt checksum list, verifying, and restoring the saved ones.
#pragma once

#include <stdint.h>

// Where the installed images are saved: a folder of the target volume.
#define UPDT_BOOT_BACKUP_DIR "vexab@ckup"

// One boot image. start, size, balance and adjust are the flash layout's
// (RedBoot); on the boot partition only length counts.
typedef struct _tag_UPDT_PART_ENTRY {
    const char *szName;
    const char *szFile;
    uint32_t start;
    uint32_t length; // bytes the image occupies: allocated blocks x 512
    uint32_t size;
    int32_t balance;
    int32_t adjust;
    int flag;     // 1 when the patch carries the image
    int required; // 1 when the patch must carry it
} UPDT_PART_ENTRY;

extern "C" {

// Marks the images of the boot-image table that the patch in the update
// directory carries and takes their lengths: 0; -1 when a required one is
// missing.
int VEXABootInitPatch(void);
// Saves the installed images of the marked rows, and the partition's
// checksum list, in "vexab@ckup" of the target volume: 0; -1.
int VEXABootBackupPatch(void);
// Copies the marked images into the boot partition and installs their
// checksum list (a repair run of the same build merges the lines into the
// installed list instead): 0; -1; or the code of an unreadable version.
int VEXABootInstallPatch(int blRepair);
// Checks the boot partition against its checksum list: 0; -1.
int VEXABootVerifyPatch(void);
// Puts the saved images (and list) back, and takes out new images that had
// no saved copy: 0; -1 when one could not be restored.
int VEXABootRestorePatch(void);

// Replaces the line of szName in the installed list by the one of the new
// list, placed last: 0; -1.
int UPDTMergeChecksumLine(const char *szNewList, const char *szInstalledList, const char *szName);
}
