// What the functions of the flash engine share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "install/install_int.h"
#include "updt/redboot.h"
#include "vlibc/log.h"
#include "vlibc/tool.h"

namespace updater::internal {

// The six flash partitions, all required (the boot loader's image is
// "RedBoot.msys", the ramdisk's "rd.bin").
extern const UPDT_PART_ENTRY gRedBootPartTemplate[UPDT_REDBOOT_PART_TEMPLATE_ROWS];
// The copy of the partition-to-device table the running update uses.
extern UPDT_REDBOOT_DEV gRedBootDevices[UPDT_REDBOOT_PART_TEMPLATE_ROWS + 1];
// Bytes written and verified so far, and in all, for the progress record.
extern uint64_t gFlashBytesDone;
extern uint64_t gFlashBytesTotal;
// The names of the eight msys partitions in flash order: those of the
// device table, then two partitions that no boot image uses.
extern const char *const gMSysPartNames[UPDT_MSYS_PARTS];

// The flash directory's device, the six-row table and the device table.
void RedBootSetUp();

// A directory entry's name as text (the field need not end with a NUL).
std::string EntryName(const UPDT_FIS_ENTRY &entry);

// The dump of the partition named szName, and its folder.
std::string DumpDir();
std::string DumpPath(const std::string &name);

// Blocks of eraseBlock bytes that `bytes` need.
uint32_t BlocksFor(uint64_t bytes, uint32_t eraseBlock);

// Plans one row against its directory entry with the erase block: keep it
// as it is, or write its image. The blocks the row counts against the
// flash, or -1 when the image cannot be examined.
int PlanRow(UPDT_PART_ENTRY &row, const UPDT_FIS_ENTRY &entry, uint32_t eraseBlock);

// Plans every row of the table against its entry of the directory: the
// blocks the written images need in all, or -1 (a row without an entry, an
// image that cannot be examined), logged under func.
long PlanTable(const char *func, const UPDT_FIS_ENTRY *pEntries, int cEntries, uint32_t eraseBlock);

// The first two entries of the directory whose partitions share flash
// bytes: true, with their indexes.
bool FindOverlap(const UPDT_FIS_ENTRY *pEntries, int cEntries, int *pFirst, int *pSecond);

// Grows the planned rows whose image does not fit (logged under func):
// true when none needs it or the blocks were found.
bool ResizeWhereNeeded(const char *func);

// A run stopped after a grown partition's directory entry was rewritten and
// before its moved neighbour's leaves a directory whose partitions overlap.
// When that run's record vouches for its partition dumps and they fit (the
// dumped directory with the same entries, and a dump of each entry's size),
// the flash is put back from them as that run's rollback would, read back,
// and the record removed; the directory must then be read again. Without
// such dumps nothing is written.
enum class FlashRestore { Restored, NoWholeDumps, Failed };
FlashRestore RestoreFlashFromDumps(const UPDT_FIS_ENTRY *pEntries, int cEntries);

// What the record of a stopped run in the dump folder is worth on this
// flash. Keep: it lists a whole dump of every entry, plans exactly the
// images this run writes, and the fixed partitions the run did not plan to write (the
// boot loader's configuration) still hold their dumps, so the dumps are
// this unit's. SaveAnew: none, or one the flash shows no run acted on,
// which is set aside: of this unit, every partition holds what the record
// says it held; of another, no planned partition holds the patch's image.
// Refuse: neither (a partition of this unit the stopped run wrote, whole or
// cut short, beside dumps that cannot be kept), and the user is told what
// to do (logged). *pRecord holds a kept record.
enum class StoppedDumps { Keep, SaveAnew, Refuse };
StoppedDumps StoppedRunsDumps(const UPDT_FIS_ENTRY *pEntries, int cEntries, RunRecord *pRecord);

// Rewrites the directory entry of that name through the flash driver
// (failures logged under func): true on success.
bool WriteFisEntry(const char *func, const std::string &name, uint32_t base, uint32_t size, uint32_t length);

// The progress record of the write and verify loops: 60 to 100 over the
// bytes of all rows written. `shown` is what the record holds from the
// previous call of the same pass, -1 at a pass's start: within a pass the
// updater is the record's only writer, so a chunk that leaves the value
// where the previous one put it leaves the record as it is, and the
// programs that display it see the same values, each once. The value the
// record now holds, or -1 when it could not be written.
int FlashProgress(int shown = -1);

// Runs the program (element 0) with its arguments, each passed as one
// argument without a shell, and waits: true when it exited with 0. The
// command is logged first as "function(line): command=[..]".
bool RunLogged(const char *func, const std::vector<std::string> &argv);

// Whether the row's image is to be written: the patch carries it and, for
// the boot loader, the installed build is not past the one whose boot
// loader every later release keeps. With blLog the reason for keeping is
// logged.
bool ImageWanted(const UPDT_PART_ENTRY &row, bool blLog);
// Where a row with flag 1 takes its bytes from: its image when it is
// wanted, else the dump of its partition (a row moved only because a
// neighbour grew, whose own image is not to be written).
std::string RowSource(const UPDT_PART_ENTRY &row);

// The row of the boot-image table named szName (case ignored), or -1.
int FindRow(const std::string &name);

// The msys flash: partition i is "/dev/mtd<i>"; the driver's table is kept
// on "/dev/mtd0".
std::string MSysDevice(int index);
// Writes the file onto the msys partition i with dd (logged under func):
// true on success.
bool MSysWrite(const char *func, const std::string &source, int index);

} // namespace updater::internal
