// The stages of a normal update that the run sequence drives.
#pragma once

extern "C" {

// Runs the patch's boot-loader script "uboot_do_upd.sh" when the update
// directory has one: 0, or -1 when it could not be started.
int VEXARedBootUpdCheckAndApply(void);

// Stage P on the x86 platform: the boot images written into the boot
// partition with backup, up to five install-and-verify rounds, and restore
// after a failed installation. 0, or the exit code; *pblRollback is set when
// the failure asks for the rollback of the boot images.
int UPDTStagePatchX86(int *pblRollback);

// Puts the installed boot images back after a failed verification or
// staging (not for a group update) and removes the staged files.
void UPDTRollBackBootImages(void);

}
