// The pass-through calls that carry ATA commands to a disk, behind one small
// interface.
//
// On the appliance every call is the kernel's own ioctl on the disk's block
// device: HDIO_DRIVE_CMD and HDIO_GET_IDENTITY of the ATA drivers, SG_IO
// (here with ATA PASS-THROUGH (16) for disks behind a SCSI/ATA translation)
// and SCSI_IOCTL_SEND_COMMAND (the command layout of the SoC's SATA driver).
// Any other request is refused with ENOTTY.
//
// Where the disk is a regular file (the simulated appliance's models linked
// in, sim_kernel.h), an ATA disk model in "/sys/kernel/disk_model/<name>/"
// (<name> the last component of the device path, "sdb"). Without that folder
// the disk answers no pass-through call at all (ENOTTY). Each call decodes
// the ATA command from the request's own layout and answers it from:
//
//   identify           512 bytes, the answer of IDENTIFY DEVICE (0xEC)
//   identify_packet    512 bytes, the answer of IDENTIFY PACKET DEVICE (0xA1)
//   driver_identity    512 bytes, what HDIO_GET_IDENTITY gives (else
//                      identify; EIO when neither exists)
//   smart_values       512 bytes, SMART READ DATA (0xB0/0xD0)
//   smart_thresholds   512 bytes, SMART READ THRESHOLDS (0xB0/0xD1)
//   smart_log_<N>      512 bytes, SMART READ LOG of selector N (0xB0/0xD5)
//   power_mode         decimal: the sector count CHECK POWER MODE (0xE5)
//                      returns (0xFF, active, when missing)
//
// SMART ENABLE (0xB0/0xD8), STANDBY IMMEDIATE (0xE0) and IDLE (0xE3) succeed
// without data. A command whose answer file is missing, any other command,
// and a SMART command through SG_IO without the 0x4F/0xC2 signature in the
// LBA mid and high registers are aborted as a disk aborts them: EIO for
// HDIO_DRIVE_CMD and SCSI_IOCTL_SEND_COMMAND, a CHECK CONDITION with
// ABORTED COMMAND sense for SG_IO. A CHECK POWER MODE through SG_IO with the
// check-condition bit set comes back with the registers in an ATA Return
// descriptor, as a SAT layer returns them.
//
// Every call received is appended to .../calls with its exact command block,
// one line each:
//
//   drive_cmd <the 4 register bytes, hex>       (or "drive_cmd none")
//   identity
//   sg_io id=S dir=<from|none|to> cmd_len=16 mx_sb_len=32 dxfer_len=512 timeout=20000 cdb=<16 bytes>
//   scsi_cmd inlen=540 outlen=540 cdb=<the first 16 bytes of the block>   (or "scsi_cmd none")
//
// Fault injection: .../fail_<call> holding "N" or "N ERRNO" makes the next N
// such calls fail (EIO unless ERRNO is given); the calls are drive_cmd,
// identity, sg_io and scsi_cmd.
#pragma once

extern "C" {

// One pass-through call on an open disk: 0, or -1 with errno.
int VPLATAtaIoctl(int fd, unsigned long ulRequest, void *pArg);
}
