// The ATA disk model of the simulated appliance: the pass-through calls on a
// disk that is a regular file (include/platform/ata.h).
#include <linux/hdreg.h>
#include <scsi/scsi_ioctl.h>
#include <scsi/sg.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model_int.h"
#include "platform/ata.h"

namespace {

using platform::internal::AppendLine;
using platform::internal::FaultInjected;
using platform::internal::ReadWhole;

// Each simulated disk has a folder here named after the last part of its path: "/dev/sda" is
// answered from "/sys/kernel/disk_model/sda".
constexpr const char *kModelDir = "/sys/kernel/disk_model/";
constexpr std::size_t kSector = 512;

// ATA opcodes and SMART sub-commands the model knows.
constexpr uint8_t kAtaSmart = 0xB0;
constexpr uint8_t kAtaIdentify = 0xEC;
constexpr uint8_t kAtaIdentifyPacket = 0xA1;
constexpr uint8_t kAtaCheckPowerMode = 0xE5;
constexpr uint8_t kAtaStandbyImmediate = 0xE0;
constexpr uint8_t kAtaIdle = 0xE3;
constexpr uint8_t kSmartReadValues = 0xD0;
constexpr uint8_t kSmartReadThresholds = 0xD1;
constexpr uint8_t kSmartReadLog = 0xD5;
constexpr uint8_t kSmartEnable = 0xD8;
constexpr uint8_t kSmartLbaMid = 0x4F;
constexpr uint8_t kSmartLbaHigh = 0xC2;

// SCSI and SAT constants of the SG_IO answers.
constexpr uint8_t kAtaPassThrough16 = 0x85;
constexpr uint8_t kCheckCondition = 0x02;
constexpr uint8_t kDescriptorSense = 0x72;
constexpr uint8_t kSenseRecovered = 0x01;
constexpr uint8_t kSenseAborted = 0x0B;
constexpr uint8_t kAtaReturnDescriptor = 0x09;
constexpr uint8_t kCheckConditionBit = 0x20;
constexpr unsigned short kDriverSense = 0x08;

// The Marvell driver's command layout.
constexpr uint8_t kMarvellAtaCommand = 0x0C;
constexpr uint8_t kMarvellAtaMarker = 6;
constexpr std::size_t kMarvellData = 6;

struct AtaCommand {
    uint8_t command = 0;
    uint8_t feature = 0;
    uint8_t count = 0;
    uint8_t lbaLow = 0;
    uint8_t lbaMid = 0;
    uint8_t lbaHigh = 0;
};

// The outcome of Execute, independent of the interface that asked. With done false the disk
// refused the command, and each interface reports that in its own way: EIO from the register
// calls, sense data from SG_IO. An empty data means the command moves no sector.
struct AtaAnswer {
    bool done = false;
    std::string data; // 512 bytes for a data-in command
    uint8_t count = 0;
};

// Writes the bytes as two-digit lower-case hex with single blanks between them, so B0 D0 becomes
// "b0 d0". The four-byte buffer just holds a blank, two digits and the terminator.
std::string Hex(const uint8_t *bytes, std::size_t n)
{
    std::string text;
    char byte[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(byte, sizeof(byte), i ? " %02x" : "%02x", bytes[i]);
        text += byte;
    }
    return text;
}

bool SectorFile(const std::string &dir, const std::string &name, AtaAnswer &answer)
{
    if (!ReadWhole(dir + "/" + name, answer.data)) {
        return false;
    }
    // A short file is padded with zeros and a long one cut, so the callers can copy kSector bytes
    // from data without checking its length.
    answer.data.resize(kSector, '\0');
    return true;
}

// What the disk does with one command.
AtaAnswer Execute(const std::string &dir, const AtaCommand &cmd)
{
    AtaAnswer answer;
    switch (cmd.command) {
    case kAtaSmart:
        // SMART commands carry a fixed signature in these two registers. An SG_IO caller has to
        // supply it in the CDB, and without it the command is refused.
        if (cmd.lbaMid != kSmartLbaMid || cmd.lbaHigh != kSmartLbaHigh) {
            return answer;
        }
        switch (cmd.feature) {
        case kSmartEnable:
            answer.done = true;
            break;
        case kSmartReadValues:
            answer.done = SectorFile(dir, "smart_values", answer);
            break;
        case kSmartReadThresholds:
            answer.done = SectorFile(dir, "smart_thresholds", answer);
            break;
        case kSmartReadLog:
            // The log address is written in decimal in the file name: address 0xE0 reads
            // "smart_log_224".
            answer.done = SectorFile(dir, "smart_log_" + std::to_string(cmd.lbaLow), answer);
            break;
        default:
            break;
        }
        return answer;
    case kAtaIdentify:
        answer.done = SectorFile(dir, "identify", answer);
        return answer;
    case kAtaIdentifyPacket:
        answer.done = SectorFile(dir, "identify_packet", answer);
        return answer;
    case kAtaCheckPowerMode: {
        std::string text;
        // Base 0 lets the file hold "0x80" or "128" alike, and only the low eight bits are kept.
        // Without the file the disk answers 0xFF.
        answer.count =
            ReadWhole(dir + "/power_mode", text) ? static_cast<uint8_t>(std::strtoul(text.c_str(), nullptr, 0)) : 0xFF;
        answer.done = true;
        return answer;
    }
    case kAtaStandbyImmediate:
    case kAtaIdle:
        answer.done = true;
        return answer;
    default:
        return answer;
    }
}

// A command given only as its four registers (command, sector number,
// feature, sector count), as the drive-command and the Marvell interfaces
// pass it: the driver itself puts the SMART signature into the LBA registers.
AtaAnswer ExecuteRegisters(const std::string &dir, uint8_t command, uint8_t lbaLow, uint8_t feature, uint8_t count)
{
    AtaCommand cmd;
    cmd.command = command;
    cmd.lbaLow = lbaLow;
    cmd.feature = feature;
    cmd.count = count;
    if (cmd.command == kAtaSmart) {
        cmd.lbaMid = kSmartLbaMid;
        cmd.lbaHigh = kSmartLbaHigh;
    }
    return Execute(dir, cmd);
}

// HDIO_DRIVE_CMD: four registers (command, sector number, feature, sector
// count) and the data after them.
int DriveCmd(const std::string &dir, uint8_t *args)
{
    // A null argument is still recorded, so the record shows that the call was tried.
    if (!args) {
        AppendLine(dir + "/calls", "drive_cmd none");
        errno = EINVAL;
        return -1;
    }
    // The record is written before the fault check and before the registers are overwritten, so
    // failing calls appear in it with the values the caller sent.
    AppendLine(dir + "/calls", "drive_cmd " + Hex(args, 4));
    if (FaultInjected(dir, "drive_cmd")) {
        return -1;
    }
    const AtaAnswer answer = ExecuteRegisters(dir, args[0], args[1], args[2], args[3]);
    if (!answer.done) {
        errno = EIO;
        return -1;
    }
    // As the driver returns them: status, error, sector count.
    args[0] = 0x50;
    args[1] = 0;
    args[2] = answer.count;
    // The fourth byte still holds the caller's sector count, as the answer replaces only the first
    // three. A count of 0 means there is no room for data; any other count gets exactly one
    // sector, so the buffer needs 4 + 512 = 516 bytes.
    if (!answer.data.empty() && args[3] > 0) {
        std::memcpy(args + 4, answer.data.data(), kSector);
    }
    return 0;
}

int Identity(const std::string &dir, void *arg)
{
    AppendLine(dir + "/calls", "identity");
    if (FaultInjected(dir, "identity")) {
        return -1;
    }
    std::string data;
    // The driver's own copy of the identity comes first, which lets it differ from what the disk
    // answers to an identify command. Without that file both are the same.
    if (!ReadWhole(dir + "/driver_identity", data) && !ReadWhole(dir + "/identify", data)) {
        errno = EIO;
        return -1;
    }
    data.resize(kSector, '\0');
    std::memcpy(arg, data.data(), kSector);
    return 0;
}

// Builds descriptor-format sense data with a single ATA return descriptor that carries the
// registers. SgIo uses it for a refused command and also for a successful one whose caller asked
// for the registers, so the sense key tells the two apart.
void FillSense(sg_io_hdr_t &hdr, uint8_t key, uint8_t asc, uint8_t ascq, const AtaCommand &regs, uint8_t status,
               uint8_t error)
{
    uint8_t sense[22] = {};
    sense[0] = kDescriptorSense;
    sense[1] = key;
    sense[2] = asc;
    sense[3] = ascq;
    // The length after the eight-byte header: 8 + 14 = 22, the size of the array. The descriptor's
    // own length below is 12, as it leaves out its first two bytes.
    sense[7] = 14;
    sense[8] = kAtaReturnDescriptor;
    sense[9] = 0x0C;
    sense[11] = error;
    sense[13] = regs.count;
    sense[15] = regs.lbaLow;
    sense[17] = regs.lbaMid;
    sense[19] = regs.lbaHigh;
    sense[21] = status;
    // The caller's buffer may be shorter than the sense data. It then gets the leading part, and
    // sb_len_wr says how much; the status fields are set even when nothing fits.
    const std::size_t n = hdr.mx_sb_len < sizeof(sense) ? hdr.mx_sb_len : sizeof(sense);
    if (hdr.sbp && n > 0) {
        std::memcpy(hdr.sbp, sense, n);
    }
    hdr.sb_len_wr = static_cast<unsigned char>(n);
    hdr.status = kCheckCondition;
    // The masked form is the status shifted right by one, here 0x02 to 0x01.
    hdr.masked_status = kCheckCondition >> 1;
    hdr.driver_status = kDriverSense;
    hdr.info |= SG_INFO_CHECK;
}

const char *Direction(int dir)
{
    switch (dir) {
    case SG_DXFER_FROM_DEV:
        return "from";
    case SG_DXFER_NONE:
        return "none";
    case SG_DXFER_TO_DEV:
        return "to";
    default:
        return "other";
    }
}

// A result of -1 means that the call itself was faulty or a fault was injected. A command the disk
// refuses still returns 0, with the failure in the header's status and sense fields, so callers
// have to check both.
int SgIo(const std::string &dir, sg_io_hdr_t &hdr)
{
    uint8_t cdb[16] = {};
    // The length is capped at the array's 16 bytes, and a shorter command leaves zeros behind it.
    // This runs before the header is validated because the record shows malformed calls too.
    const std::size_t cmdLen = hdr.cmd_len < sizeof(cdb) ? hdr.cmd_len : sizeof(cdb);
    if (hdr.cmdp) {
        std::memcpy(cdb, hdr.cmdp, cmdLen);
    }
    char head[160];
    std::snprintf(head, sizeof(head),
                  "sg_io id=%c dir=%s cmd_len=%u mx_sb_len=%u dxfer_len=%u timeout=%u cdb=", hdr.interface_id,
                  Direction(hdr.dxfer_direction), hdr.cmd_len, hdr.mx_sb_len, hdr.dxfer_len, hdr.timeout);
    AppendLine(dir + "/calls", head + Hex(cdb, sizeof(cdb)));
    if (FaultInjected(dir, "sg_io")) {
        return -1;
    }
    if (hdr.interface_id != 'S' || !hdr.cmdp || hdr.cmd_len != 16 || cdb[0] != kAtaPassThrough16) {
        errno = EINVAL;
        return -1;
    }
    // The output fields are cleared first, since the caller may reuse a header that still holds
    // the status of its last command.
    hdr.status = 0;
    hdr.masked_status = 0;
    hdr.host_status = 0;
    hdr.driver_status = 0;
    hdr.sb_len_wr = 0;
    hdr.resid = 0;
    hdr.info = 0;
    AtaCommand cmd;
    // In the 16-byte pass-through CDB the low register bytes sit at these even offsets. The odd
    // ones between them hold the high bytes of 48-bit commands, which the model does not look at.
    cmd.feature = cdb[4];
    cmd.count = cdb[6];
    cmd.lbaLow = cdb[8];
    cmd.lbaMid = cdb[10];
    cmd.lbaHigh = cdb[12];
    cmd.command = cdb[14];
    const AtaAnswer answer = Execute(dir, cmd);
    if (!answer.done) {
        // ABORTED COMMAND, "ATA pass through information available", the
        // device's error register showing the abort.
        FillSense(hdr, kSenseAborted, 0x00, 0x1D, cmd, 0x51, 0x04);
        return 0;
    }
    if (!answer.data.empty() && hdr.dxfer_direction == SG_DXFER_FROM_DEV && hdr.dxferp) {
        // At most one sector is copied, and resid tells what stayed unfilled: a length of 1024
        // gets 512 bytes and a resid of 512, a length of 256 gets 256 and 0.
        const std::size_t n = hdr.dxfer_len < kSector ? hdr.dxfer_len : kSector;
        std::memcpy(hdr.dxferp, answer.data.data(), n);
        hdr.resid = static_cast<int>(hdr.dxfer_len - n);
    }
    // With this bit set the caller wants the registers back even on success, so a good command
    // also ends in CHECK CONDITION. It is how the power mode, which comes back in the count
    // register, reaches an SG_IO caller.
    if (cdb[2] & kCheckConditionBit) {
        AtaCommand regs = cmd;
        regs.count = answer.count;
        FillSense(hdr, kSenseRecovered, 0x00, 0x1D, regs, 0x50, 0x00);
    }
    return 0;
}

// SCSI_IOCTL_SEND_COMMAND in the layout of the SoC's SATA driver: two
// lengths, then a block whose bytes 6 to 9 carry the ATA command, sector
// number, feature and count, and into which the answer comes from byte 6.
int ScsiCmd(const std::string &dir, uint8_t *arg)
{
    if (!arg) {
        AppendLine(dir + "/calls", "scsi_cmd none");
        errno = EINVAL;
        return -1;
    }
    uint32_t inLen = 0;
    uint32_t outLen = 0;
    // The lengths are copied out bytewise because the argument is a plain byte pointer with no
    // promise of alignment.
    std::memcpy(&inLen, arg, sizeof(inLen));
    std::memcpy(&outLen, arg + 4, sizeof(outLen));
    uint8_t *block = arg + 8;
    // The record shows no more than 16 bytes and never reads past the input length the caller
    // gave.
    const std::size_t shown = inLen < 16 ? inLen : 16;
    AppendLine(dir + "/calls", "scsi_cmd inlen=" + std::to_string(inLen) + " outlen=" + std::to_string(outLen) +
                                   " cdb=" + Hex(block, shown));
    if (FaultInjected(dir, "scsi_cmd")) {
        return -1;
    }
    // Byte 9 is the last register read, hence at least 10 bytes of input. The length is tested
    // first, so a shorter block is not looked into.
    if (inLen < 10 || block[0] != kMarvellAtaCommand || block[4] != kMarvellAtaMarker) {
        errno = EINVAL;
        return -1;
    }
    const AtaAnswer answer = ExecuteRegisters(dir, block[6], block[7], block[8], block[9]);
    if (!answer.done) {
        errno = EIO;
        return -1;
    }
    if (!answer.data.empty()) {
        // The sector starts at byte 6 of the block, so the output length must be at least 6 + 512
        // = 518. The data then overwrites the registers that were sent.
        if (outLen < kMarvellData + kSector) {
            errno = EINVAL;
            return -1;
        }
        std::memcpy(block + kMarvellData, answer.data.data(), kSector);
    } else if (block[6] == kAtaCheckPowerMode) {
        // The count goes back to the place where the caller's count stood. Only the power mode
        // check does this; other commands without data leave the block as it was.
        block[9] = answer.count;
    }
    return 0;
}

} // namespace

namespace platform::internal {

int AtaModelIoctl(int fd, unsigned long request, void *arg)
{
    std::string path;
    if (!PathOfFd(fd, path)) {
        return -1;
    }
    const std::size_t slash = path.rfind('/');
    const std::string dir = kModelDir + path.substr(slash == std::string::npos ? 0 : slash + 1);
    struct stat st;
    // A disk without a model folder behaves like a device that does not know these calls, and
    // nothing is recorded for it.
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        errno = ENOTTY;
        return -1;
    }
    switch (request) {
    case HDIO_DRIVE_CMD:
        return DriveCmd(dir, static_cast<uint8_t *>(arg));
    case HDIO_GET_IDENTITY:
        // This call and SG_IO refuse null here, before anything is recorded. The other two take
        // null into their own functions, which record it and answer EINVAL.
        if (!arg) {
            errno = EFAULT;
            return -1;
        }
        return Identity(dir, arg);
    case SG_IO:
        if (!arg) {
            errno = EFAULT;
            return -1;
        }
        return SgIo(dir, *static_cast<sg_io_hdr_t *>(arg));
    case SCSI_IOCTL_SEND_COMMAND:
        return ScsiCmd(dir, static_cast<uint8_t *>(arg));
    default:
        errno = ENOTTY;
        return -1;
    }
}

} // namespace platform::internal
