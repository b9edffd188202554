// The command interface of disks behind a SCSI/ATA translation (USB
// bridges): ATA PASS-THROUGH (16) through SG_IO.
#include <scsi/sg.h>

#include <cstring>

#include "platform/ata.h"
#include "smartctl_int.h"
#include "vlibc/log.h"

namespace {

constexpr unsigned char kAtaPassThrough16 = 0x85;
// Byte 1: the protocol, shifted left by one.
constexpr unsigned char kProtocolNonData = 3 << 1;
constexpr unsigned char kProtocolPioDataIn = 4 << 1;
// Byte 2: check condition, transfer from the device, length in blocks,
// length in the sector-count field.
constexpr unsigned char kCheckCondition = 0x20;
constexpr unsigned char kFromDevice = 0x08;
constexpr unsigned char kLengthInBlocks = 0x04;
constexpr unsigned char kLengthInCount = 0x02;

constexpr unsigned kTimeoutMs = 20000;
constexpr unsigned char kSenseBytes = 32;
// Where the ATA Return descriptor of the sense data holds the sector count.
constexpr int kSenseCountByte = 13;

} // namespace

int sat_command_interface(int fd, int iCmd, unsigned char *pbBuf)
{
    storage::internal::SmartRegisters regs;
    if (iCmd == SMART_CMD_PROBE) {
        return 0;
    }
    if (iCmd == SMART_CMD_IDLE || !storage::internal::SmartCommandRegisters(iCmd, regs)) {
        VLIBC_LOG("unknown command:%d \n", iCmd);
        return -1;
    }
    if (!pbBuf) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const bool powerMode = iCmd == SMART_CMD_CHECK_POWER_MODE;

    unsigned char cdb[16] = {};
    cdb[0] = kAtaPassThrough16;
    if (regs.dataIn) {
        cdb[1] = kProtocolPioDataIn;
        cdb[2] = kFromDevice | kLengthInBlocks | kLengthInCount;
    } else {
        cdb[1] = kProtocolNonData;
        cdb[2] = kFromDevice | kLengthInBlocks;
    }
    if (powerMode) {
        // The registers come back only in the sense data.
        cdb[2] |= kCheckCondition;
    }
    cdb[4] = regs.feature;
    cdb[6] = regs.count;
    cdb[8] = regs.lbaLow;
    if (regs.command == storage::internal::kAtaSmart) {
        cdb[10] = storage::internal::kSmartLbaMid;
        cdb[12] = storage::internal::kSmartLbaHigh;
    }
    cdb[14] = regs.command;

    unsigned char sense[kSenseBytes] = {};
    std::memset(pbBuf, 0, SMART_SECTOR_SIZE);
    sg_io_hdr_t hdr{};
    hdr.interface_id = 'S';
    hdr.dxfer_direction = regs.dataIn ? SG_DXFER_FROM_DEV : SG_DXFER_NONE;
    hdr.cmd_len = sizeof(cdb);
    hdr.mx_sb_len = sizeof(sense);
    hdr.dxfer_len = regs.dataIn ? SMART_SECTOR_SIZE : 0;
    hdr.dxferp = regs.dataIn ? pbBuf : nullptr;
    hdr.cmdp = cdb;
    hdr.sbp = sense;
    hdr.timeout = kTimeoutMs;
    if (VPLATAtaIoctl(fd, SG_IO, &hdr) != 0) {
        VLIBC_LOG("SG_IO ioctl failed for command %d, errno=%m", iCmd);
        return -1;
    }
    if (powerMode) {
        if (hdr.sb_len_wr > kSenseCountByte) {
            pbBuf[0] = sense[kSenseCountByte];
        }
        return 0;
    }
    // The call itself works even when the disk refused the command: the
    // transfer header tells.
    if ((hdr.info & SG_INFO_OK_MASK) != SG_INFO_OK) {
        VLIBC_LOG("SG_IO command %d failed, status=0x%X, host=0x%X, driver=0x%X", iCmd, hdr.status, hdr.host_status,
                  hdr.driver_status);
        return -1;
    }
    return 0;
}
