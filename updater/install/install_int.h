// The installation of the boot images: the table of platform operations,
// chosen once at the start of a run, the boot-image table every platform's
// stage P works from, and what the boot-image functions of the boot
// partition and of the UBI volume share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updt/boot.h"
#include "updt/boot_image.h"
#include "updt/checksum.h"
#include "vlibc/owner.h"

namespace updater::internal {

// What differs between the three platforms. The run sequence calls these
// and never asks which platform it runs on.
struct PlatformOps {
    const char *szName;
    // Step 1 of a normal update: the boot-image table from the platform's
    // template, and what the platform needs beside it.
    void (*SetUp)();
    // Stage P: 0, or the exit code; *pblRollback is set when the failure
    // asks for the rollback of the boot images.
    int (*InstallBootImages)(bool *pblRollback);
    // Puts the installed boot images back after a failed verification or
    // staging (the run sequence skips it for a group update).
    void (*RollBack)();
    // Removes the record of the run once no rollback can follow any more:
    // the payload is staged (or a repair run or a group update stages
    // none) and the images the record protected are lasting.
    void (*RemoveRunRecord)();
    // Gives back what stage P kept to the end of the run.
    void (*Release)();
    // Mounts the installed system's root on "/tmpRoot": 0, or non-zero
    // after logging why.
    int (*MountInstalledRoot)();
    // The installed system lives on the system partition of the disk: its
    // room is checked before an update, a network install checks the release
    // on it, and the system-migration copy goes there. A UBI appliance keeps
    // its root in a volume of the flash instead.
    bool rootOnSystemPartition;
};

extern const PlatformOps gX86Platform;
extern const PlatformOps gUbiPlatform;
extern const PlatformOps gRedBootPlatform;

// The platform of the two switches: x86 when the appliance boots from its
// USB/dynamic-module device, else UBI when it uses UBI volumes, else RedBoot.
const PlatformOps *PlatformSelect(int isUsbBoot, int isUbifs);
// Records the switches and their platform in the run state.
void PlatformChoose(int isUsbBoot, int isUbifs);

// The two ways of mounting the installed root: the system partition of the
// disk (x86, RedBoot) and the UBI volume "ubi0:rootfs".
int MountRootPartition();

// A platform that keeps nothing to the end of the run.
void ReleaseNothing();

// --- The boot-image table ---------------------------------------------------

enum : int {
    kPartTableMax = 16,
    kX86PartTemplateRows = 3,
};

// The table of the running update and its row count.
extern UPDT_PART_ENTRY gPartTable[kPartTableMax];
extern int gPartCount;

// Kernel, ramdisk and vendor data: the x86 and UBI layout.
extern const UPDT_PART_ENTRY gX86PartTemplate[kX86PartTemplateRows];

// Copies a template into the table: 0, or -1 when it does not fit. The
// table's writes (gBootWrites) start afresh with it.
int PartTableLoad(const UPDT_PART_ENTRY *pTemplate, int count);

// --- What the boot partition's and the UBI volume's functions share ---------

// A file of the mounted boot partition (or patch volume).
std::string BootPath(const char *szFile);
// The folder of saved images on the target volume, and a file in it.
std::string BackupDir();
std::string BackupPath(const char *szFile);

// Runs "/bin/cp -f src dst" without a shell, so that no character of a
// volume or file name is interpreted: the command's exit status. The
// boot-image steps run the tool on purpose, as the boot scripts do.
int RunCopyCommand(const std::string &src, const std::string &dst);
// The command line of that copy, for the log.
std::string CopyCommand(const std::string &src, const std::string &dst);

// One sync of the mounted boot partition (or patch volume), after the tools
// wrote its files: true when it lasts. A failure is logged.
bool SyncBootFiles();

// The files of the boot partition (or patch volume) that one step writes,
// one after the other: each lasts before the next is written, so that a cut
// leaves at most the one being written cut short, the trace a later run
// takes for a stopped run's. The last one lasts by the sync that ends the
// step: Finish, or a sync of every file system (the install's /bin/sync).
class BootFileWrites {
public:
    BootFileWrites() = default;
    // A step that stops early makes what it wrote last too, so that what
    // writes next (a restore) starts with no file in flux.
    ~BootFileWrites();
    BootFileWrites(const BootFileWrites &) = delete;
    BootFileWrites &operator=(const BootFileWrites &) = delete;

    // "/bin/cp -f src dst" once the file written before lasts: 0, the
    // copy's status, or -1 when that sync failed.
    int Copy(const std::string &src, const std::string &dst);
    // Removes a file of the partition: true when it is gone. A removal
    // undone by a cut brings back the file as it lasted, never one cut
    // short, so it waits for no sync.
    bool Remove(const char *szFile);
    // What was written or removed last made lasting: true when it lasts.
    bool Finish();
    // The caller synced every file system itself: nothing waits.
    void SyncedByCaller() { changed_ = false; }

private:
    bool changed_ = false;
};

// The rows the patch carries that are images (the list itself is not one).
bool IsCarriedImage(const UPDT_PART_ENTRY &row);

// Whether a line of a checksum list describes the file szName: its name
// (third token) is exactly szName.
bool IsLineOf(const char *szLine, const char *szName);
// The lines of a checksum list that describe the file szName. False when
// the list cannot be read.
bool ChecksumLinesOf(const std::string &list, const char *szName, std::vector<std::string> *pLines);
// The same of a list read only as a plain file (OpenPlainFile): a link or a
// FIFO in its place is never followed or waited for, and describes nothing.
bool PlainChecksumLinesOf(const std::string &list, const char *szName, std::vector<std::string> *pLines);
// Whether a line of a checksum list gives these size and CRC-32 (the
// Ethernet/zlib one that the list's tool prints) for its file.
bool LineDescribes(const std::string &line, uint64_t size, uint32_t crc);

// Whether the file of the boot partition (or patch volume) holds the
// patch's image of that name, byte for byte.
bool HoldsPatchImage(const char *szFile);

// Writes the lines into the scratch file and closes its descriptor: true
// when every byte was written.
bool WriteLines(vlibc::ScratchFile &scratch, const std::vector<std::string> &lines);

// --- The record of a run in progress ----------------------------------------
//
// Written and synced beside the copies a run saved ("vexab@ckup" on the
// target volume, "b@ckup" of the update directory) after they are complete
// and before any boot image is written; removed once the new images are
// verified and lasting and the payload is staged (a failed staging still
// rolls them back), or once a rollback has put the copies back. A later
// run keeps the copies only on the word of this record: a missing or torn
// one means that nothing was written, the partition or flash still holds
// what it holds, and it is saved afresh.

inline constexpr const char *kRunRecordName = "run.record";

struct RunRecord {
    // The "buildnumber" of the patch and of the installed system, as read.
    std::string patchBuild;
    std::string installedBuild;
    // The images the run meant to write (file names of its rows).
    std::vector<std::string> planned;
    // Of those, the ones the partition did not hold when the run saved it:
    // a restore removes what the run added there. A planned image that is
    // neither copied nor absent is one whose copy failed (an image that
    // need not be carried): nothing can put it back.
    std::vector<std::string> absent;
    // The copies in the record's folder, with their size and CRC-32.
    struct Copy {
        std::string name;
        uint64_t size = 0;
        uint32_t crc = 0;
    };
    std::vector<Copy> copies;
};

// How far this run got with writing the boot images of the table, so that
// a restore puts back only what the run replaced or was replacing, and only
// from the copies its record lists: the rows below rowsBegun were begun (an
// install goes in table order); a stopped run whose record was kept may
// have written any of its rows. The record is the one the backup wrote (or
// kept); a restore works from it rather than from the file.
struct BootWrites {
    int rowsBegun = 0;
    bool stoppedRunKept = false;
    std::optional<RunRecord> record;
};
extern BootWrites gBootWrites;
// Notes that the install begins to write row i.
void BootWriteBegun(int i);

// The record's bytes, closed by a line with the CRC-32 of all before it.
std::string RunRecordText(const RunRecord &record);
// The record of those bytes; none when they are not one whole record.
std::optional<RunRecord> RunRecordParse(std::string_view text);
// A record of this run's builds, without images or copies.
RunRecord RunRecordOfThisRun();
std::string RunRecordPath(const std::string &dir);

// Opens a file of the record's folder only when it is a plain file itself:
// no link is followed, and a FIFO or a device is never read (nor waited
// for). *pSize, when given, receives its size.
vlibc::UniqueFd OpenPlainFile(const std::string &path, uint64_t *pSize);
// A name of a file directly in its folder: not empty, no "/", no "." or "..".
bool IsPlainName(std::string_view name);
// The size and CRC-32 of a plain file's bytes (OpenPlainFile): false when
// it cannot be read or holds more than `limit` bytes.
bool FileSizeAndCrc(const std::string &path, uint64_t limit, uint64_t *pSize, uint32_t *pCrc);
// The CRC-32 of the first `length` bytes of a device or file.
bool DeviceCrc(const char *szDevice, uint64_t length, uint32_t *pCrc);

// Fills in the size and CRC of a copy (a file of dir by name) as read back:
// true when it was read whole. The copy lasts by the record's barrier.
bool RunRecordTakeCopy(const std::string &dir, RunRecord::Copy *pCopy);
// Makes the copies last, the tools' and the program's, by one sync of the
// volume (the barrier), then writes the record, its copies taken
// (RunRecordTakeCopy), through a synced temporary file renamed into place,
// and syncs the folder: true when the record is on the disk.
bool RunRecordWrite(const std::string &dir, const RunRecord &record);

enum class StoppedRun {
    None,          // no whole record, as a plain file, of a run on this installed build
    CopiesWhole,   // a run stopped after saving: its copies are as it saved them
    CopiesDamaged, // a record whose copies were changed since, or lie outside its folder
};
// The record in dir, read as a plain file of bounded size; none, logged,
// when it is missing, no plain file or not one whole record.
std::optional<RunRecord> RunRecordRead(const std::string &dir);
// What the record in dir says, logged; *pRecord holds it for CopiesWhole
// and CopiesDamaged. A copy larger than maxCopy (what the partition it
// came from can hold) is not read.
StoppedRun RunRecordCheck(const std::string &dir, uint64_t maxCopy, RunRecord *pRecord);
// The copy of that name the record lists, or nullptr.
const RunRecord::Copy *RunRecordCopyOf(const RunRecord &record, const std::string &name);
// What a restore does with row i of the table, by the record of the run
// (gBootWrites): put back the copy the record lists, remove what the run
// added, or leave an image the run never began to write, or has no copy
// of, as it is.
enum class RowRestore { Leave, FromCopy, Remove };
RowRestore RowRestoreOf(const RunRecord &record, int i);
// Puts back the checksum list the record lists a copy of; a partition that
// had none gets none back: true when done.
bool RestoreBootList(const RunRecord &record, BootFileWrites &writes);
// The CRC-32 the record uses, of a text.
uint32_t TextCrc(std::string_view text);
// A record that can be neither trusted nor set aside: logs why, tells the
// user what to do (the message file) and gives false.
bool RunRecordRefuse(const std::string &dir, const char *szWhy);
// Removes the record and syncs the folder: true when it is gone.
bool RunRecordRemove(const std::string &dir);

} // namespace updater::internal
