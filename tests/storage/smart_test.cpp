// SMART and disk identity: the command blocks each interface sends, the
// interface a disk gets, serial numbers and firmware revisions, SMART values
// and thresholds, and the temperatures read from them.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "port_fixture.h"
#include "vexa/disk.h"
#include "vexa/smartctl.h"
#include "vlibc/error_state.h"
#include "vlibc/owner.h"

namespace {

using vexasim::Appliance;
using Lines = std::vector<std::string>;

// The tests build simulated disks with AddDisk, put canned answers into the directory that
// ModelDir names, and call the SMART functions on the /dev node. Results, log lines and the
// commands the disk recorded are then compared. DiskCalls empties that record as it reads it, so a
// check sees just the commands sent since the previous one. The sector builders fill in a few
// fields of a 512-byte block and seal it last, because the checksum covers what was written
// before.
std::string ModelDir(const std::string &disk)
{
    return "/sys/kernel/disk_model/" + disk;
}

// A disk of the simulated appliance that answers the pass-through calls,
// hanging on a SCSI host whose driver is `driver`.
void AddDisk(const std::string &disk, const std::string &driver = "ahci", bool running = true)
{
    Appliance::WriteFile("/dev/" + disk, "");
    // This directory is what makes the node a disk of the model. ProbeAndCommandsBeyondTheTable
    // writes /dev/sdc without one, and its pass-through calls fail.
    Appliance::MakeDirs(ModelDir(disk));
    const std::string host = "/sys/devices/sata_" + disk;
    Appliance::MakeDirs(host + "/target0:0:0/0:0:0:0");
    // InterfaceOfEachDisk varies this name to steer the choice between the Marvell and the plain
    // ATA interface.
    Appliance::WriteFile(host + "/scsi_host/host0/proc_name", driver + "\n");
    Appliance::MakeDirs("/sys/block/" + disk);
    // TemperatureOfADisk adds the same disk in each round. From the second round on symlink fails
    // with EEXIST, which does no harm because the existing link already points to the same
    // directory.
    symlink((host + "/target0:0:0/0:0:0:0").c_str(), ("/sys/block/" + disk + "/device").c_str());
    // The path runs through the link made just above, so the state lands in the SCSI device
    // directory under the host. The link therefore has to come first.
    Appliance::WriteFile("/sys/block/" + disk + "/device/state", running ? "running\n" : "offline\n");
}

// The file name selects the command being answered, and the content is what the disk returns. A
// later call for the same file replaces the answer, while a command whose file is missing is
// refused by the disk.
void SetAnswer(const std::string &disk, const std::string &file, const std::string &bytes)
{
    Appliance::WriteFile(ModelDir(disk) + "/" + file, bytes);
}

// Returns the recorded commands, one per line, and deletes the record. Calling it twice in a row
// gives an empty list the second time, so a test that needs the lines more than once must keep the
// result.
Lines DiskCalls(const std::string &disk)
{
    Lines lines;
    const std::string path = ModelDir(disk) + "/calls";
    // A disk that has received nothing since the last read may have no record file, and that
    // counts as no calls.
    const std::string text = Appliance::Exists(path) ? Appliance::ReadFile(path) : "";
    std::size_t start = 0;
    // Each line ends at its newline. Text after the last newline would be dropped, so the loop
    // relies on complete lines.
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        lines.push_back(text.substr(start, nl - start));
    }
    unlink(path.c_str());
    return lines;
}

// Makes the 8-bit sum of the sector zero through its last byte.
void Seal(std::string &sector)
{
    // The arithmetic is modulo 256. In ThresholdsSector the only nonzero byte is 194, so the last
    // byte becomes 256 - 194 = 62 and the total wraps to zero.
    unsigned char sum = 0;
    // Byte 511 is left out of the sum because it is about to be overwritten. Sealing must come
    // after the last change to the other bytes, or the sum no longer holds.
    for (std::size_t i = 0; i < 511; ++i) {
        sum = static_cast<unsigned char>(sum + static_cast<unsigned char>(sector[i]));
    }
    sector[511] = static_cast<char>(-sum);
}

// A text field of IDENTIFY: its bytes swapped in pairs as the disk stores them.
void PutSwapped(std::string &sector, std::size_t offset, const std::string &text)
{
    // "82.00A82" is stored as "280.A028". An odd last character would be skipped, so callers pass
    // texts of even length, and the text has to fit behind the offset because nothing checks the
    // bounds.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        sector[offset + i] = text[i + 1];
        sector[offset + i + 1] = text[i];
    }
}

// What IdentifySector needs to know. The defaults describe a sound disk, so a test names just the
// fields it wants to differ.
struct Identify {
    std::string serial = "DK-SER4E1234567     "; // 20 bytes as the disk pads it
    std::string firmware = "82.00A82";
    // Whether the sector announces a checksum and carries one. When false, the last two bytes stay
    // zero and the reader has no sum to verify.
    bool checksum = true;
    // Takes effect only together with checksum, since there is otherwise no sum to spoil.
    bool corrupt = false;
};

std::string IdentifySector(const Identify &id)
{
    // Starting from zeros means that fields a test does not set read as NUL bytes.
    std::string sector(512, '\0');
    sector[0] = 0x40; // a fixed disk
    // The serial number takes bytes 20 to 39 and the firmware revision bytes 46 to 53, which is
    // why the test texts are padded to 20 and 8 characters.
    PutSwapped(sector, 20, id.serial);
    PutSwapped(sector, 46, id.firmware);
    if (id.checksum) {
        // This marker announces that the last byte is a checksum. It is part of the sum, so it is
        // written before Seal.
        sector[510] = static_cast<char>(0xA5);
        Seal(sector);
        if (id.corrupt) {
            // One more than the right value makes the sector add up to 1 instead of 0.
            sector[511] = static_cast<char>(sector[511] + 1);
        }
    }
    return sector;
}

// One attribute as the tests write it: its number and the six raw bytes in sector order, lowest
// first.
struct Attr {
    uint8_t id;
    uint8_t raw[6];
};

// Lays the attributes out in consecutive 12-byte entries after a two-byte header. The standard
// table has 30 entries, ending at byte 362, and the sector is sealed once they are filled in.
std::string ValuesSector(const std::vector<Attr> &attrs)
{
    std::string sector(512, '\0');
    // The READ_VALUES case of EachInterfaceLaysOutEachCommand looks for this byte to prove that
    // the values sector came back.
    sector[0] = 0x10;
    for (std::size_t i = 0; i < attrs.size(); ++i) {
        // Within an entry the id is at 0, the current and worst values at 3 and 4, and the raw
        // bytes at 5 to 10. The second attribute starts at 2 + 12 = 14, so its raw bytes begin at
        // 19.
        const std::size_t at = 2 + 12 * i;
        sector[at] = static_cast<char>(attrs[i].id);
        sector[at + 3] = 100;
        sector[at + 4] = 100;
        std::memcpy(&sector[at + 5], attrs[i].raw, 6);
    }
    Seal(sector);
    return sector;
}

// A sector with one threshold entry, for attribute 194. If sound is false, its checksum does not
// hold.
std::string ThresholdsSector(bool sound)
{
    std::string sector(512, '\0');
    sector[2] = static_cast<char>(194);
    sector[3] = 0;
    Seal(sector);
    if (!sound) {
        // The flip comes after sealing, so the content stays the same and only the sum breaks:
        // 0x3E becomes 0x7E and the sector adds up to 0x40.
        sector[511] = static_cast<char>(sector[511] ^ 0x40);
    }
    return sector;
}

// Attribute 194 is deliberately not the first entry, so a reader has to search by id. Its raw
// bytes also hold 20 and 45, which must not be mistaken for the temperature of 38.
const std::vector<Attr> kTemperatures = {{9, {1, 2, 3, 4, 5, 6}}, {194, {38, 0, 20, 0, 45, 0}}};

// The disk answers every command of the table.
void AnswerEverything(const std::string &disk)
{
    SetAnswer(disk, "identify", IdentifySector({}));
    // The packet identity and the two logs are filled with different bytes, so the first byte
    // returned tells which answer was delivered.
    SetAnswer(disk, "identify_packet", std::string(512, '\x0A'));
    SetAnswer(disk, "smart_values", ValuesSector(kTemperatures));
    SetAnswer(disk, "smart_thresholds", ThresholdsSector(true));
    SetAnswer(disk, "smart_log_6", std::string(512, '\x06'));
    SetAnswer(disk, "smart_log_0", std::string(512, '\x01'));
    // The power mode is stored as a decimal number in text, unlike the binary sectors above.
    SetAnswer(disk, "power_mode", "0\n");
}

// The internal disks sda to sdd, USB sde and sdf (port_fixture.h).
using SmartTest = storage_test::PortTest;

// Follows the two public read functions down to the command blocks. sde is a USB disk, so both go
// through the translation, and exactly three commands are expected: the identity, then the values,
// then the thresholds.
TEST_F(SmartTest, SatCommandBlocksOfIdentifyValuesAndThresholds)
{
    WriteDefaults();
    AddDisk("sde");
    AnswerEverything("sde");
    char firmware[SMART_FIRMWARE_SIZE];
    char serial[SMART_SERIAL_SIZE];
    ASSERT_EQ(0, SmartFirmAndSerialRead("/dev/sde", firmware, sizeof(firmware), serial, sizeof(serial)));
    SMART_VALUES values{};
    SMART_THRESHOLDS thresholds{};
    ASSERT_EQ(0, SmartDataRead(&values, "/dev/sde", &thresholds));
    const std::string head = "sg_io id=S dir=from cmd_len=16 mx_sb_len=32 dxfer_len=512 timeout=20000 cdb=";
    // The three blocks share one layout. The ATA command is the second to last byte: ec for the
    // identity, and b0 for both SMART reads, which differ in the subcommand d0 or d1.
    EXPECT_EQ((Lines{head + "85 08 0e 00 00 00 01 00 00 00 00 00 00 00 ec 00",
                     head + "85 08 0e 00 d0 00 01 00 00 00 4f 00 c2 00 b0 00",
                     head + "85 08 0e 00 d1 00 01 00 01 00 4f 00 c2 00 b0 00"}),
              DiskCalls("sde"));
    EXPECT_STREQ("DK-SER4E1234567", serial);
    EXPECT_STREQ("82.00A82", firmware);
    // Comparing all 512 bytes shows that the sector reaches the caller unchanged, including its
    // checksum.
    EXPECT_EQ(0, std::memcmp(&values, ValuesSector(kTemperatures).data(), 512));
    EXPECT_EQ(194, thresholds.thresholds[0].id);
}

// Runs ten commands through three interfaces on the same disk, calling the interface functions
// directly so that the choice of interface plays no part. An empty list in the table means that
// the interface must return -1 and send nothing.
TEST_F(SmartTest, EachInterfaceLaysOutEachCommand)
{
    struct Case {
        int cmd;
        Lines ata; // empty: refused without a call
        Lines marvell;
        Lines sat;
        // Zero means that the byte is not checked. That fits commands without data and also the
        // thresholds, whose sector starts with zero.
        char data = 0; // the first byte that comes back
    } cases[] = {
        {.cmd = SMART_CMD_ENABLE,
         .ata = {"drive_cmd b0 01 d8 00"},
         .marvell = {"scsi_cmd inlen=540 outlen=540 cdb=0c 00 00 00 06 00 b0 01 d8 00 00 00 00 00 00 00"},
         .sat = {"sg_io id=S dir=none cmd_len=16 mx_sb_len=32 dxfer_len=0 timeout=20000 "
                 "cdb=85 06 0c 00 d8 00 00 00 01 00 4f 00 c2 00 b0 00"}},
        {.cmd = SMART_CMD_READ_VALUES,
         .ata = {"drive_cmd b0 00 d0 01"},
         .marvell = {"scsi_cmd inlen=540 outlen=540 cdb=0c 00 00 00 06 00 b0 00 d0 01 00 00 00 00 00 00"},
         .sat = {"sg_io id=S dir=from cmd_len=16 mx_sb_len=32 dxfer_len=512 timeout=20000 "
                 "cdb=85 08 0e 00 d0 00 01 00 00 00 4f 00 c2 00 b0 00"},
         .data = 0x10},
        {.cmd = SMART_CMD_READ_THRESHOLDS,
         .ata = {"drive_cmd b0 01 d1 01"},
         .marvell = {"scsi_cmd inlen=540 outlen=540 cdb=0c 00 00 00 06 00 b0 01 d1 01 00 00 00 00 00 00"},
         .sat = {"sg_io id=S dir=from cmd_len=16 mx_sb_len=32 dxfer_len=512 timeout=20000 "
                 "cdb=85 08 0e 00 d1 00 01 00 01 00 4f 00 c2 00 b0 00"}},
        {.cmd = SMART_CMD_READ_LOG_6,
         .ata = {"drive_cmd b0 06 d5 01"},
         .marvell = {"scsi_cmd inlen=540 outlen=540 cdb=0c 00 00 00 06 00 b0 06 d5 01 00 00 00 00 00 00"},
         .sat = {"sg_io id=S dir=from cmd_len=16 mx_sb_len=32 dxfer_len=512 timeout=20000 "
                 "cdb=85 08 0e 00 d5 00 01 00 06 00 4f 00 c2 00 b0 00"},
         .data = 0x06},
        {.cmd = SMART_CMD_READ_LOG_0,
         .ata = {"drive_cmd b0 00 d5 01"},
         .marvell = {},
         .sat = {"sg_io id=S dir=from cmd_len=16 mx_sb_len=32 dxfer_len=512 timeout=20000 "
                 "cdb=85 08 0e 00 d5 00 01 00 00 00 4f 00 c2 00 b0 00"},
         .data = 0x01},
        {.cmd = SMART_CMD_CHECK_POWER_MODE,
         .ata = {"drive_cmd e5 00 00 00"},
         .marvell = {"scsi_cmd inlen=540 outlen=540 cdb=0c 00 00 00 06 00 e5 00 00 00 00 00 00 00 00 00"},
         .sat = {"sg_io id=S dir=none cmd_len=16 mx_sb_len=32 dxfer_len=0 timeout=20000 "
                 "cdb=85 06 2c 00 00 00 00 00 00 00 00 00 00 00 e5 00"},
         .data = static_cast<char>(0x80)},
        {.cmd = SMART_CMD_IDLE,
         .ata = {},
         .marvell = {"scsi_cmd inlen=540 outlen=540 cdb=0c 00 00 00 06 00 e3 00 00 2a 00 00 00 00 00 00"},
         .sat = {},
         .data = 0x2a},
        {.cmd = SMART_CMD_STANDBY_IMMEDIATE,
         .ata = {"drive_cmd e0 00 00 00"},
         .marvell = {"scsi_cmd inlen=540 outlen=540 cdb=0c 00 00 00 06 00 e0 00 00 00 00 00 00 00 00 00"},
         .sat = {"sg_io id=S dir=none cmd_len=16 mx_sb_len=32 dxfer_len=0 timeout=20000 "
                 "cdb=85 06 0c 00 00 00 00 00 00 00 00 00 00 00 e0 00"}},
        {.cmd = SMART_CMD_IDENTIFY,
         .ata = {"identity", "drive_cmd ec 00 00 01"},
         .marvell = {"scsi_cmd inlen=540 outlen=540 cdb=0c 00 00 00 06 00 ec 00 00 01 00 00 00 00 00 00"},
         .sat = {"sg_io id=S dir=from cmd_len=16 mx_sb_len=32 dxfer_len=512 timeout=20000 "
                 "cdb=85 08 0e 00 00 00 01 00 00 00 00 00 00 00 ec 00"},
         .data = 0x40},
        {.cmd = SMART_CMD_IDENTIFY_PACKET,
         .ata = {"identity", "drive_cmd a1 00 00 01"},
         .marvell = {"scsi_cmd inlen=540 outlen=540 cdb=0c 00 00 00 06 00 a1 00 00 01 00 00 00 00 00 00"},
         .sat = {"sg_io id=S dir=from cmd_len=16 mx_sb_len=32 dxfer_len=512 timeout=20000 "
                 "cdb=85 08 0e 00 00 00 01 00 00 00 00 00 00 00 a1 00"},
         .data = 0x0A},
    };
    AddDisk("sdb");
    AnswerEverything("sdb");
    // Replaces the default answer of 0, so that the mode shows up in the buffer as 0x80 and cannot
    // be confused with an untouched zero.
    SetAnswer("sdb", "power_mode", "128\n");
    const vlibc::UniqueFd fd(open("/dev/sdb", O_RDONLY | O_CLOEXEC));
    struct Interface {
        const char *name;
        SMART_COMMAND_INTERFACE fn;
        // Points at the column of Case holding this interface's expected calls, so one loop body
        // serves all three.
        Lines Case::*lines;
    } interfaces[] = {
        {"ata", ata_command_interface, &Case::ata},
        {"marvell", marvell_command_interface, &Case::marvell},
        {"sat", sat_command_interface, &Case::sat},
    };
    for (const Case &c : cases) {
        for (const Interface &i : interfaces) {
            SCOPED_TRACE(std::string(i.name) + " command " + std::to_string(c.cmd));
            unsigned char buf[512];
            // The buffer is refilled before each call because the previous one may have written to
            // it. The fill value is also the input of SMART_CMD_IDLE: the Marvell block carries it
            // as the 2a after e3 00 00.
            std::memset(buf, 0x2a, sizeof(buf));
            const Lines &want = c.*(i.lines);
            EXPECT_EQ(want.empty() ? -1 : 0, i.fn(fd.get(), c.cmd, buf));
            // This also empties the record for the next round, so it has to run for refused
            // commands too.
            EXPECT_EQ(want, DiskCalls("sdb"));
            if (!want.empty() && c.data != 0) {
                EXPECT_EQ(static_cast<unsigned char>(c.data), buf[0]);
            }
        }
    }
    // The blank after the number keeps a longer one such as 60 from matching.
    EXPECT_TRUE(app.Logged("unknown command:6 "));
}

// Covers the calls that have no row in the table above: the probe, the SAS commands and a negative
// number, and then a file that is not a disk.
TEST_F(SmartTest, ProbeAndCommandsBeyondTheTable)
{
    AddDisk("sdb");
    const vlibc::UniqueFd fd(open("/dev/sdb", O_RDONLY | O_CLOEXEC));
    unsigned char buf[512] = {};
    // A driver that takes the call answers the missing buffer with EINVAL.
    EXPECT_EQ(0, ata_command_interface(fd.get(), SMART_CMD_PROBE, nullptr));
    EXPECT_EQ(0, marvell_command_interface(fd.get(), SMART_CMD_PROBE, nullptr));
    EXPECT_EQ(0, sat_command_interface(fd.get(), SMART_CMD_PROBE, nullptr));
    // Two entries for three probes: the ATA and Marvell probes each reach the disk without a
    // command, while the translation's probe leaves no trace here.
    EXPECT_EQ((Lines{"drive_cmd none", "scsi_cmd none"}), DiskCalls("sdb"));
    for (int cmd : {static_cast<int>(SMART_CMD_SAS_FIRMWARE), static_cast<int>(SMART_CMD_SAS_SERIAL),
                    static_cast<int>(SMART_CMD_SAS_TEMPERATURE), -1}) {
        SCOPED_TRACE(cmd);
        EXPECT_EQ(-1, ata_command_interface(fd.get(), cmd, buf));
        EXPECT_EQ(-1, marvell_command_interface(fd.get(), cmd, buf));
        EXPECT_EQ(-1, sat_command_interface(fd.get(), cmd, buf));
        EXPECT_EQ(-1, sas_command_interface(fd.get(), cmd, buf));
    }
    // The refusals happen before anything is sent, for each of the four interfaces.
    EXPECT_TRUE(DiskCalls("sdb").empty());
    EXPECT_TRUE(app.Logged("unknown command:11 "));

    // A file that is no disk of the model takes no pass-through call.
    Appliance::WriteFile("/dev/sdc", "");
    const vlibc::UniqueFd other(open("/dev/sdc", O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(-1, ata_command_interface(other.get(), SMART_CMD_PROBE, nullptr));
    // The error code is read straight after the failed probe, before another call can change it.
    EXPECT_EQ(VEXA_ERR_SMART_IO, VLIBCErrorCodeGet());
    EXPECT_EQ(-1, marvell_command_interface(other.get(), SMART_CMD_PROBE, nullptr));
    EXPECT_EQ(-1, ata_command_interface(other.get(), SMART_CMD_READ_VALUES, buf));
}

// Checks the selection by comparing function pointers. The USB rows pair the disk with both
// drivers to show that the bus outweighs the driver name. For the internal disks the name decides,
// and mvSata leads to the Marvell interface.
TEST_F(SmartTest, InterfaceOfEachDisk)
{
    WriteDefaults();
    struct Case {
        const char *disk;
        const char *driver;
        SMART_COMMAND_INTERFACE fn;
    } cases[] = {
        // A USB bridge speaks only the translation, even on the SoC's driver.
        {"sde", "mvSata", sat_command_interface},     {"sdf", "ahci", sat_command_interface},
        {"sdb", "mvSata", marvell_command_interface}, {"sdc", "ahci", ata_command_interface},
        {"sdg", "ahci", ata_command_interface},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.disk);
        AddDisk(c.disk, c.driver);
        EXPECT_EQ(c.fn, command_interface_get(("/dev/" + std::string(c.disk)).c_str()));
    }
    // A disk whose host driver cannot be told takes the plain interface.
    EXPECT_EQ(ata_command_interface, command_interface_get("/dev/sdd"));
}

// Checks byte swapping, trimming and checksum handling together. A sector without the 0xA5 marker
// is accepted with its zero last byte, while one that announces a checksum is rejected when the
// sum is wrong.
TEST_F(SmartTest, SerialAndFirmwareComeBackBare)
{
    WriteDefaults();
    struct Case {
        const char *name;
        Identify id;
        int ret;
        const char *serial = "";
        const char *firmware = "";
    } cases[] = {
        {.name = "padded on both sides",
         .id = {.serial = "   DK-SER4E1234567  ", .firmware = "82.00A82"},
         .ret = 0,
         .serial = "DK-SER4E1234567",
         .firmware = "82.00A82"},
        {.name = "the whole field",
         .id = {.serial = "S1234567890123456789", .firmware = "SC60    "},
         .ret = 0,
         .serial = "S1234567890123456789",
         .firmware = "SC60"},
        {.name = "blank",
         .id = {.serial = std::string(20, ' '), .firmware = "  1.0   "},
         .ret = 0,
         .serial = "",
         .firmware = "1.0"},
        {.name = "no checksum announced",
         .id = {.serial = "ZA1B2C3D            ", .firmware = "EN01    ", .checksum = false},
         .ret = 0,
         .serial = "ZA1B2C3D",
         .firmware = "EN01"},
        {.name = "a checksum that does not hold",
         .id = {.serial = "ZA1B2C3D            ", .firmware = "EN01    ", .corrupt = true},
         .ret = -1},
    };
    // sdb is reached through the plain ATA interface and sde through the translation, so both ways
    // of fetching the sector must give the same texts.
    for (const char *disk : {"sdb", "sde"}) {
        AddDisk(disk);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(disk) + ": " + c.name);
            SetAnswer(disk, "identify", IdentifySector(c.id));
            // The buffers start out non-empty, so the blank serial number passes only if the
            // function really writes an empty string.
            char firmware[SMART_FIRMWARE_SIZE] = "x";
            char serial[SMART_SERIAL_SIZE] = "x";
            const std::string path = std::string("/dev/") + disk;
            EXPECT_EQ(c.ret, SmartFirmAndSerialRead(path.c_str(), firmware, sizeof(firmware), serial, sizeof(serial)));
            // After a failure just the return code is checked, and the content of the buffers is
            // left open.
            if (c.ret == 0) {
                EXPECT_STREQ(c.serial, serial);
                EXPECT_STREQ(c.firmware, firmware);
            }
        }
    }
    // These checks come after both disks have run, so they show that the messages appeared at
    // least once, not that each disk produced them.
    EXPECT_TRUE(app.Logged("Read identify failed"));
    EXPECT_TRUE(app.Logged("SmartFirmAndSerialRead("));
    EXPECT_TRUE(app.Logged(") AtaSmartFirmAndSerialRead fail"));
}

TEST_F(SmartTest, PacketDevicesAnswerTheOtherIdentify)
{
    WriteDefaults();
    Identify id;
    id.serial = "PKT0001             ";
    // Behind the translation a disk that refuses IDENTIFY DEVICE is asked
    // IDENTIFY PACKET DEVICE.
    AddDisk("sde");
    // No identify answer is set, so the disk refuses the first command and the reader has to fall
    // back to the second.
    SetAnswer("sde", "identify_packet", IdentifySector(id));
    char firmware[SMART_FIRMWARE_SIZE];
    char serial[SMART_SERIAL_SIZE];
    ASSERT_EQ(0, SmartFirmAndSerialRead("/dev/sde", firmware, sizeof(firmware), serial, sizeof(serial)));
    EXPECT_STREQ("PKT0001", serial);
    // Kept in a variable because reading the record also deletes it, and three checks need the
    // lines.
    const Lines calls = DiskCalls("sde");
    ASSERT_EQ(2u, calls.size());
    EXPECT_NE(std::string::npos, calls[0].find("00 00 00 ec 00"));
    EXPECT_NE(std::string::npos, calls[1].find("00 00 00 a1 00"));

    // The ATA driver knows a packet device by its identity and exchanges
    // the two commands.
    AddDisk("sdb");
    std::string identity(512, '\0');
    // This is the high byte of the first identity word, whose top two bits are 10 for a packet
    // device. The driver's stored identity is read before the command is chosen.
    identity[1] = static_cast<char>(0x85);
    SetAnswer("sdb", "driver_identity", identity);
    SetAnswer("sdb", "identify_packet", IdentifySector(id));
    ASSERT_EQ(0, SmartFirmAndSerialRead("/dev/sdb", firmware, sizeof(firmware), serial, sizeof(serial)));
    EXPECT_STREQ("PKT0001", serial);
    // No refused ec command comes first, unlike behind the translation, because the stored
    // identity already settled which command to send.
    EXPECT_EQ((Lines{"identity", "drive_cmd a1 00 00 01"}), DiskCalls("sdb"));
}

// Each call spoils a single argument: a buffer one byte too small, a null path, or a device that
// does not exist. The log text tells a rejected argument from a failed open.
TEST_F(SmartTest, IdentityReadRefusesBadArguments)
{
    WriteDefaults();
    char firmware[SMART_FIRMWARE_SIZE];
    char serial[SMART_SERIAL_SIZE];
    EXPECT_EQ(-1, SmartFirmAndSerialRead("/dev/sdb", firmware, SMART_FIRMWARE_SIZE - 1, serial, sizeof(serial)));
    EXPECT_EQ(-1, SmartFirmAndSerialRead("/dev/sdb", firmware, sizeof(firmware), serial, SMART_SERIAL_SIZE - 1));
    EXPECT_EQ(-1, SmartFirmAndSerialRead(nullptr, firmware, sizeof(firmware), serial, sizeof(serial)));
    EXPECT_TRUE(app.Logged(") bad parameter"));
    EXPECT_EQ(-1, SmartFirmAndSerialRead("/dev/sdx", firmware, sizeof(firmware), serial, sizeof(serial)));
    EXPECT_TRUE(app.Logged(") open device /dev/sdx fail"));
    // The SAS road of this system has no answers.
    EXPECT_EQ(-1, SasSmartFirmAndSerialRead(sas_command_interface, 0, firmware, serial, sizeof(serial)));
}

TEST_F(SmartTest, ValuesAreReadAgainOnceAndThresholdsMustHold)
{
    WriteDefaults();
    AddDisk("sde");
    AnswerEverything("sde");
    SMART_VALUES values{};
    SMART_THRESHOLDS thresholds{};

    // One failed call is tried again.
    Appliance::WriteFile(ModelDir("sde") + "/fail_sg_io", "1\n");
    ASSERT_EQ(0, SmartDataRead(&values, "/dev/sde", nullptr));
    // One failed call and one repeat. Without a thresholds buffer no further command is sent.
    EXPECT_EQ(2u, DiskCalls("sde").size());
    EXPECT_EQ(38, SmartAttrTemperatureGet(&values));

    // Two failures use up both attempts. The thresholds are requested here, but the count of two
    // below shows that they are not read once the values have failed.
    Appliance::WriteFile(ModelDir("sde") + "/fail_sg_io", "2\n");
    EXPECT_EQ(-1, SmartDataRead(&values, "/dev/sde", &thresholds));
    EXPECT_TRUE(app.Logged(") read value /dev/sde fail"));
    EXPECT_EQ(2u, DiskCalls("sde").size());

    // A disk that aborts the command gives no values, though the call works.
    unlink((ModelDir("sde") + "/smart_values").c_str());
    EXPECT_EQ(-1, SmartDataRead(&values, "/dev/sde", nullptr));
    EXPECT_TRUE(app.Logged("SG_IO command 1 failed, status=0x2"));
    // Puts the removed values back, so that the next failure can come only from the thresholds.
    AnswerEverything("sde");

    SetAnswer("sde", "smart_thresholds", ThresholdsSector(false));
    EXPECT_EQ(-1, SmartDataRead(&values, "/dev/sde", &thresholds));
    EXPECT_TRUE(app.Logged(") read threshhold /dev/sde fail"));
    // A bad threshold sector makes the whole read fail, yet the values in the caller's buffer
    // remain usable.
    EXPECT_EQ(38, SmartAttrTemperatureGet(&values));

    EXPECT_EQ(-1, SmartDataRead(nullptr, "/dev/sde", nullptr));
    EXPECT_EQ(-1, SmartDataRead(&values, nullptr, nullptr));
    EXPECT_TRUE(app.Logged(") Bad parameter"));
    EXPECT_EQ(-1, SmartDataRead(&values, "/dev/sdx", nullptr));
}

// Attribute 194 is preferred over 190 even when 190 comes first in the sector. A reading of 200 is
// still reported, one above it becomes 0, and -1 stands for no reading at all.
TEST_F(SmartTest, TemperatureOfADisk)
{
    WriteDefaults();
    struct Case {
        const char *name;
        std::vector<Attr> attrs;
        bool running = true;
        bool answers = true;
        int degrees;
    } cases[] = {
        {.name = "attribute 194", .attrs = kTemperatures, .degrees = 38},
        {.name = "only the airflow temperature", .attrs = {{190, {41, 0, 0, 0, 0, 0}}}, .degrees = 41},
        {.name = "194 before 190", .attrs = {{190, {41, 0, 0, 0, 0, 0}}, {194, {36, 0, 0, 0, 0, 0}}}, .degrees = 36},
        {.name = "no temperature attribute", .attrs = {{9, {1, 2, 3, 4, 5, 6}}}, .degrees = -1},
        {.name = "a reading above 200", .attrs = {{194, {230, 0, 0, 0, 0, 0}}}, .degrees = 0},
        {.name = "a reading of 200", .attrs = {{194, {200, 0, 0, 0, 0, 0}}}, .degrees = 200},
        {.name = "not running", .attrs = kTemperatures, .running = false, .degrees = -1},
        {.name = "no SMART values", .attrs = kTemperatures, .answers = false, .degrees = -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Adding the disk again rewrites its state file, so a round marked as not running does not
        // affect the next one.
        AddDisk("sdc", "ahci", c.running);
        if (c.answers) {
            SetAnswer("sdc", "smart_values", ValuesSector(c.attrs));
        } else {
            // The sector of an earlier round is still there and would be served again if it were
            // not removed.
            unlink((ModelDir("sdc") + "/smart_values").c_str());
        }
        EXPECT_EQ(c.degrees, VEXADiskTemperatureGet("/dev/sdc"));
        const Lines calls = DiskCalls("sdc");
        // The bool counts as 0 or 1. A disk that answers gets 2 - 1 = 1 command, a silent one gets
        // 2 because the read is repeated, and one that is not running gets none.
        EXPECT_EQ(c.running ? 2u - c.answers : 0u, calls.size());
    }
    EXPECT_TRUE(app.Logged("read value /dev/sdc fail"));
}

TEST_F(SmartTest, RawValueOfNoAttribute)
{
    char text[SMART_RAW_TEXT_SIZE];
    const SMART_ATTRIBUTE attr{};
    // The first argument is null in successful calls as well (see ParsesTemperaturesAndCounters),
    // so the refusals here are due to the missing attribute and the missing text buffer.
    EXPECT_EQ(-1, SmartAttribRawValueParse(nullptr, text, nullptr));
    EXPECT_EQ(-1, SmartAttribRawValueParse(nullptr, nullptr, &attr));
    EXPECT_TRUE(app.Logged("Invalid input !"));
}

} // namespace
