// Stage P of a normal update on a UBI appliance, and its rollback.
#pragma once

extern "C" {

// The boot images written into the volume "ubi0:patch" and the MTD
// partitions, with backup (also for a group update), restore after a failed
// installation and, unless a group update, verification. 0, or the exit
// code; *pblRollback is set when the failure asks for the rollback of the
// boot images.
int UPDTStagePatchUbi(int *pblRollback);

// Puts the saved boot images back into the volume and the MTD partitions
// after a failed verification or staging.
void UPDTRollBackUbi(void);

}
