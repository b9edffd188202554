// The serial number and firmware revision of a disk, from its IDENTIFY
// sector (or, for SAS, its own commands).
#include <cctype>
#include <cstring>

#include "smartctl_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/str.h"

namespace {

// Where IDENTIFY keeps the two texts, as byte-swapped 16-bit words.
constexpr int kSerialOffset = 20;
constexpr int kSerialBytes = 20;
constexpr int kFirmwareOffset = 46;
constexpr int kFirmwareBytes = 8;
constexpr int kMaxTextBytes = 64;
// Where the SAS firmware answer keeps its four characters.
constexpr int kSasFirmwareOffset = 28;
constexpr int kSasFirmwareBytes = 4;

// The parameter is unsigned because std::isspace is undefined for negative values, which a plain
// char above 0x7F can be.
bool IsBlank(unsigned char c)
{
    return std::isspace(c) != 0;
}

} // namespace

// Swaps each byte pair, then trims blanks at both ends: the bytes "BA1C" become "ABC1". szDst
// needs one byte more than the field, 65 at most, and is an empty text when there is no source.
// The return value is szDst itself, null included.
char *SmartIdentifyStrCopy(char *szDst, const unsigned char *pbSrc, int cbSrc)
{
    if (!szDst) {
        return szDst;
    }
    szDst[0] = '\0';
    if (!pbSrc || cbSrc <= 0) {
        return szDst;
    }
    // Rounds an odd length down, 7 to 6, so that reading pbSrc[i + 1] stays inside the field.
    const int n = (cbSrc > kMaxTextBytes ? kMaxTextBytes : cbSrc) & ~1;
    char swapped[kMaxTextBytes + 1] = {};
    for (int i = 0; i < n; i += 2) {
        swapped[i] = static_cast<char>(pbSrc[i + 1]);
        swapped[i + 1] = static_cast<char>(pbSrc[i]);
    }
    // A NUL inside the field ends the text the disk gave.
    int end = static_cast<int>(strnlen(swapped, static_cast<std::size_t>(n)));
    int start = 0;
    // On a field of blanks start runs up to end, the second loop does not move, and the copy below
    // takes 0 bytes.
    while (start < end && IsBlank(static_cast<unsigned char>(swapped[start]))) {
        ++start;
    }
    while (end > start && IsBlank(static_cast<unsigned char>(swapped[end - 1]))) {
        --end;
    }
    std::memcpy(szDst, swapped + start, static_cast<std::size_t>(end - start));
    szDst[end - start] = '\0';
    return szDst;
}

// The buffers carry no sizes: the serial can take 21 bytes and the firmware 9, terminators
// included. Neither is written unless the sector was read and accepted.
int AtaSmartFirmAndSerialRead(SMART_COMMAND_INTERFACE pfnInterface, int fd, char *szFirmware, char *szSerial)
{
    if (!pfnInterface || !szFirmware || !szSerial) {
        return -1;
    }
    unsigned char identify[SMART_SECTOR_SIZE] = {};
    // sat_command_interface sends exactly the IDENTIFY it is asked for, so a packet device behind
    // a bridge that refuses the first is reached by the second. ata_command_interface makes that
    // choice itself when the driver can tell.
    if (pfnInterface(fd, SMART_CMD_IDENTIFY, identify) != 0 &&
        pfnInterface(fd, SMART_CMD_IDENTIFY_PACKET, identify) != 0) {
        return -1;
    }
    // The sum means something only when byte 510 announces a checksum; a sector without the
    // signature is accepted as it is.
    if (identify[510] == storage::internal::kIdentifyChecksumSignature && SmartSectorChecksum(identify) != 0) {
        VLIBC_LOG_TEXT("Read identify failed\n");
        return -1;
    }
    SmartIdentifyStrCopy(szSerial, identify + kSerialOffset, kSerialBytes);
    SmartIdentifyStrCopy(szFirmware, identify + kFirmwareOffset, kFirmwareBytes);
    return 0;
}

// sas_command_interface refuses every command, so with it this ends at the first call. The serial
// is written before the firmware is asked for, so a later -1 can leave szSerial filled.
int SasSmartFirmAndSerialRead(SMART_COMMAND_INTERFACE pfnInterface, int fd, char *szFirmware, char *szSerial,
                              int cbSerial)
{
    if (!pfnInterface || !szFirmware || !szSerial || cbSerial < 1) {
        return -1;
    }
    unsigned char answer[SMART_SECTOR_SIZE] = {};
    if (pfnInterface(fd, SMART_CMD_SAS_SERIAL, answer) != 0) {
        return -1;
    }
    // The last byte is left out of the search, so serialLen is at most one less than the sector
    // size.
    const std::size_t serialLen = strnlen(reinterpret_cast<const char *>(answer), sizeof(answer) - 1);
    // A serial that leaves no room for its terminator is refused, not cut: 20 characters fail with
    // cbSerial 20, 19 fit.
    if (serialLen >= static_cast<std::size_t>(cbSerial)) {
        return -1;
    }
    std::memcpy(szSerial, answer, serialLen);
    szSerial[serialLen] = '\0';
    // Clears the serial, so that a short firmware answer cannot be filled up with its leftover
    // bytes.
    std::memset(answer, 0, sizeof(answer));
    if (pfnInterface(fd, SMART_CMD_SAS_FIRMWARE, answer) != 0) {
        return -1;
    }
    std::memcpy(szFirmware, answer + kSasFirmwareOffset, kSasFirmwareBytes);
    szFirmware[kSasFirmwareBytes] = '\0';
    return 0;
}

int SmartFirmAndSerialRead(const char *szDevPath, char *szFirmware, int cbFirmware, char *szSerial, int cbSerial)
{
    // The ATA path gets no buffer sizes and the SAS path none for the firmware, so the minimum
    // sizes have to be enforced here.
    if (!szDevPath || !szFirmware || !szSerial || cbFirmware < SMART_FIRMWARE_SIZE || cbSerial < SMART_SERIAL_SIZE) {
        VLIBC_LOG_TEXT("%s(%d) bad parameter", __func__, __LINE__);
        return -1;
    }
    const vlibc::UniqueFd fd(storage::internal::SmartOpenDevice(szDevPath));
    if (!fd) {
        VLIBC_LOG_TEXT("%s(%d) open device %s fail", __func__, __LINE__, szDevPath);
        return -1;
    }
    const SMART_COMMAND_INTERFACE pfnInterface = command_interface_get(szDevPath);
    if (pfnInterface == sas_command_interface) {
        if (SasSmartFirmAndSerialRead(pfnInterface, fd.get(), szFirmware, szSerial, cbSerial) != 0) {
            VLIBC_LOG_TEXT("%s(%d) SasSmartFirmAndSerialRead fail", __func__, __LINE__);
            return -1;
        }
    } else if (AtaSmartFirmAndSerialRead(pfnInterface, fd.get(), szFirmware, szSerial) != 0) {
        VLIBC_LOG_TEXT("%s(%d) AtaSmartFirmAndSerialRead fail", __func__, __LINE__);
        return -1;
    }
    // Matters for a serial from the SAS path, which is copied untrimmed; SmartIdentifyStrCopy has
    // already trimmed an ATA one.
    VLIBCStrTrimSpace(szSerial, nullptr, 0);
    return 0;
}
