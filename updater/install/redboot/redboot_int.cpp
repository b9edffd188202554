// What the functions of the flash engine share.
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "redboot_int.h"
#include "run/run_int.h"
#include "updt/analysis.h"
#include "updt/mtd.h"
#include "updt/status.h"
#include "updt/updater.h"
#include "vlibc/file.h"
#include "vlibc/tool.h"

namespace updater::internal {
namespace {

// Installed builds above this one keep their boot loader: the releases
// after it ship a boot loader that no patch replaces.
constexpr long kLastBootLoaderBuild = 3798;
constexpr const char *kBootLoaderRow = "RedBoot";
constexpr const char *kBootLoaderFile = "RedBoot.msys";

bool IsBootLoader(const UPDT_PART_ENTRY &row)
{
    return row.szName != nullptr && std::strcmp(row.szName, kBootLoaderRow) == 0 && row.szFile != nullptr &&
           std::strcmp(row.szFile, kBootLoaderFile) == 0;
}

} // namespace

std::string EntryName(const UPDT_FIS_ENTRY &entry)
{
    return std::string(entry.szName, strnlen(entry.szName, sizeof(entry.szName)));
}

std::string DumpDir()
{
    return std::string(gRun.szUpdateDir) + "/" UPDT_PARTITION_DUMP_DIR;
}

std::string DumpPath(const std::string &name)
{
    return DumpDir() + "/" UPDT_PARTITION_DUMP_PREFIX + name;
}

uint32_t BlocksFor(uint64_t bytes, uint32_t eraseBlock)
{
    return static_cast<uint32_t>((bytes + eraseBlock - 1) / eraseBlock);
}

bool ImageWanted(const UPDT_PART_ENTRY &row, bool blLog)
{
    const std::string image = PatchPath(row.szFile);
    if (access(image.c_str(), F_OK) != 0) {
        if (blLog) {
            VLIBC_LOG_FN("file [%s] not included in the patch package ", row.szFile);
        }
        return false;
    }
    if (!IsBootLoader(row)) {
        return true;
    }
    char build[16] = {};
    if (VLIBCFileGetKeyValue(SZF_UPDT_SYS_VERSION, "buildnumber", build, sizeof(build), 0) <= 0) {
        if (blLog) {
            VLIBC_LOG("Failed to get build number");
        }
        return false;
    }
    return std::atol(build) <= kLastBootLoaderBuild;
}

int PlanRow(UPDT_PART_ENTRY &row, const UPDT_FIS_ENTRY &entry, uint32_t eraseBlock)
{
    const bool update = ImageWanted(row, true);
    row.size = entry.ulSize;
    row.start = entry.ulFlashBase;
    row.adjust = 0;
    int blocks = 0;
    if (update) {
        struct stat st;
        if (stat(PatchPath(row.szFile).c_str(), &st) != 0) {
            VLIBC_LOG_FN("failed to stat file %s", row.szFile);
            return -1;
        }
        row.length = static_cast<uint32_t>(st.st_size);
        blocks = static_cast<int>(BlocksFor(row.length, eraseBlock));
        row.flag = 1;
    } else {
        if (IsBootLoader(row)) {
            // Kept as the boot loader's own line; no comparison is made.
            VLIBC_LOG_TEXT("Skipping %s due to the checksum matches", row.szFile);
        }
        row.length = entry.ulDataLength;
        row.flag = 0;
    }
    row.balance = static_cast<int32_t>(row.size / eraseBlock) - static_cast<int32_t>(BlocksFor(row.length, eraseBlock));
    VLIBC_LOG_TEXT("PATCHINFO: part[%s] file[%s] start = [0x%08X] size[0x%d] datalen=[0x%08lX] nblock[%d] balance[%d] "
                   "fneedupdate[%d]",
                   row.szName, row.szFile, row.start, row.size, static_cast<unsigned long>(row.length), blocks,
                   row.balance, row.flag);
    return blocks;
}

long PlanTable(const char *func, const UPDT_FIS_ENTRY *pEntries, int cEntries, uint32_t eraseBlock)
{
    long total = 0;
    for (int r = 0; r < gPartCount; ++r) {
        UPDT_PART_ENTRY &row = gPartTable[r];
        const int idx = GetIdxByName(row.szName, pEntries, cEntries);
        if (idx < 0) {
            VLIBC_LOG_FN_AS(func, "get idx of partition %d [%s] fail", r, row.szName);
            return -1;
        }
        const int blocks = PlanRow(row, pEntries[idx], eraseBlock);
        if (blocks < 0) {
            return -1;
        }
        total += blocks;
    }
    return total;
}

bool FindOverlap(const UPDT_FIS_ENTRY *pEntries, int cEntries, int *pFirst, int *pSecond)
{
    for (int i = 0; i < cEntries; ++i) {
        for (int j = i + 1; j < cEntries; ++j) {
            const uint64_t aStart = pEntries[i].ulFlashBase, aEnd = aStart + pEntries[i].ulSize;
            const uint64_t bStart = pEntries[j].ulFlashBase, bEnd = bStart + pEntries[j].ulSize;
            if (aStart < bEnd && bStart < aEnd) {
                *pFirst = i;
                *pSecond = j;
                return true;
            }
        }
    }
    return false;
}

bool ResizeWhereNeeded(const char *func)
{
    for (int r = 0; r < gPartCount; ++r) {
        if (gPartTable[r].balance < 0) {
            VLIBC_LOG_FN_AS(func, "NEED RESIZE THE PARTITION");
            if (ErrUPDTAdjustPartitionSize(gPartTable, gPartCount) != 0) {
                VLIBC_LOG_FN_AS(func, "fail to resize");
                return false;
            }
            return true;
        }
    }
    return true;
}

bool WriteFisEntry(const char *func, const std::string &name, uint32_t base, uint32_t size, uint32_t length)
{
    VPLAT_MTD_FIS_ENTRY entry{};
    std::memcpy(entry.szName, name.data(), std::min(name.size(), sizeof(entry.szName)));
    entry.ulFlashBase = base;
    entry.ulSize = size;
    entry.ulDataLength = length;
    if (VEXAMTDModifyFISEntry(gszDevMtdPartition, &entry) != 0) {
        VLIBC_LOG_TAG(func, "VEXAMTDModifyFISEntry() fail");
        return false;
    }
    return true;
}

int FlashProgress(int shown)
{
    // Rows of length 0 leave nothing to count: the record stays at 60.
    const uint64_t part = gFlashBytesTotal == 0 ? 0 : 40 * gFlashBytesDone / gFlashBytesTotal;
    const int value = 60 + static_cast<int>(part > 40 ? 40 : part);
    if (value == shown) {
        return shown;
    }
    return UPDTProgressSet(UPDT_STAGE_PATCH, value) == UPDT_STATUS_OK ? value : -1;
}

bool RunLogged(const char *func, const std::vector<std::string> &argv)
{
    VLIBC_LOG_FN_AS(func, "command=[%s]", vlibc::ToolCommandText(argv).c_str());
    return vlibc::RunTool(argv) == 0;
}

std::string RowSource(const UPDT_PART_ENTRY &row)
{
    return ImageWanted(row, false) ? PatchPath(row.szFile) : DumpPath(row.szName);
}

int FindRow(const std::string &name)
{
    for (int r = 0; r < gPartCount; ++r) {
        if (gPartTable[r].szName != nullptr && strcasecmp(gPartTable[r].szName, name.c_str()) == 0) {
            return r;
        }
    }
    return -1;
}

std::string MSysDevice(int index)
{
    return "/dev/mtd" + std::to_string(index);
}

bool MSysWrite(const char *func, const std::string &source, int index)
{
    return RunLogged(func, {"/bin/dd", "if=" + source, "of=" + MSysDevice(index), "bs=16384"});
}

namespace {

bool Planned(const RunRecord &record, const std::string &name)
{
    return std::any_of(record.planned.begin(), record.planned.end(),
                       [&](const std::string &p) { return strcasecmp(p.c_str(), name.c_str()) == 0; });
}

// Whether the dumps are those of every entry, once each, and the record
// plans exactly the rows this run plans to write.
bool ListsEveryDump(const RunRecord &record, const UPDT_FIS_ENTRY *pEntries, int cEntries)
{
    if (record.copies.size() != static_cast<size_t>(cEntries)) {
        return false;
    }
    for (int i = 0; i < cEntries; ++i) {
        if (RunRecordCopyOf(record, UPDT_PARTITION_DUMP_PREFIX + EntryName(pEntries[i])) == nullptr) {
            return false;
        }
    }
    // The rows whose image is to be written, as the plan decides them from
    // the patch and the installed build before any partition grows.
    std::vector<std::string> plan;
    for (int r = 0; r < gPartCount; ++r) {
        if (ImageWanted(gPartTable[r], false)) {
            plan.emplace_back(gPartTable[r].szName);
        }
    }
    std::vector<std::string> planned = record.planned;
    std::sort(plan.begin(), plan.end());
    std::sort(planned.begin(), planned.end());
    return plan == planned;
}

// The fixed partitions no run writes unless it plans to (the boot loader's
// configuration, the vendor data when the patch has none) hold what the
// dumps say: the flash directory's own partition changes with every entry
// rewritten and is left out.
bool FixedPartitionsAsDumped(const RunRecord &record, const UPDT_FIS_ENTRY *pEntries, int cEntries)
{
    for (int i = 0; i < cEntries; ++i) {
        const std::string name = EntryName(pEntries[i]);
        if (!UPDTIsFixedRedBootPartition(name.c_str()) || strcasecmp(name.c_str(), "FIS Directory") == 0 ||
            Planned(record, name)) {
            continue;
        }
        const RunRecord::Copy *pDump = RunRecordCopyOf(record, UPDT_PARTITION_DUMP_PREFIX + name);
        const char *dev = SzUPDTGetDeviceByName(name.c_str());
        uint32_t crc = 0;
        if (pDump == nullptr || dev == nullptr || !DeviceCrc(dev, pDump->size, &crc) || crc != pDump->crc) {
            VLIBC_LOG_FN("the partition [%s] is not as its dump in %s has it", name.c_str(), DumpDir().c_str());
            return false;
        }
    }
    return true;
}

// Whether every partition still holds what the record says it held when
// its dump was taken: the stopped run wrote nothing, or put back all it
// wrote, so that dumps taken anew are the ones it took. A partition it
// erased, or wrote whole or in part, holds other bytes (logged).
bool FlashAsRecorded(const RunRecord &record, const UPDT_FIS_ENTRY *pEntries, int cEntries)
{
    for (int i = 0; i < cEntries; ++i) {
        const std::string name = EntryName(pEntries[i]);
        const RunRecord::Copy *pDump = RunRecordCopyOf(record, UPDT_PARTITION_DUMP_PREFIX + name);
        const char *dev = SzUPDTGetDeviceByName(name.c_str());
        uint32_t crc = 0;
        if (pDump == nullptr || dev == nullptr || !DeviceCrc(dev, pDump->size, &crc) || crc != pDump->crc) {
            VLIBC_LOG_FN("the partition [%s] no longer holds what %s says it held: the stopped run wrote it",
                         name.c_str(), RunRecordPath(DumpDir()).c_str());
            return false;
        }
    }
    return true;
}

// Whether a partition the record plans already begins with the patch's
// image: a run has written it.
bool AnyPlannedWritten(const RunRecord &record)
{
    for (const std::string &name : record.planned) {
        const int r = FindRow(name);
        const char *dev = r < 0 ? nullptr : SzUPDTGetDeviceByName(gPartTable[r].szName);
        uint64_t size = 0;
        uint32_t crc = 0, onFlash = 0;
        if (dev != nullptr && FileSizeAndCrc(PatchPath(gPartTable[r].szFile), UINT64_MAX, &size, &crc) &&
            DeviceCrc(dev, size, &onFlash) && onFlash == crc) {
            return true;
        }
    }
    return false;
}

} // namespace

StoppedDumps StoppedRunsDumps(const UPDT_FIS_ENTRY *pEntries, int cEntries, RunRecord *pRecord)
{
    uint64_t flash = 0;
    for (int i = 0; i < cEntries; ++i) {
        flash += pEntries[i].ulSize;
    }
    const StoppedRun state = RunRecordCheck(DumpDir(), flash, pRecord);
    if (state == StoppedRun::None) {
        return StoppedDumps::SaveAnew;
    }
    const bool listed = ListsEveryDump(*pRecord, pEntries, cEntries);
    // The record is this flash's when the partitions no run writes unless
    // it plans to hold what it says they held.
    const bool thisFlash = FixedPartitionsAsDumped(*pRecord, pEntries, cEntries);
    if (state == StoppedRun::CopiesWhole && listed && thisFlash) {
        return StoppedDumps::Keep;
    }
    const char *szWhy = state != StoppedRun::CopiesWhole ? "its dumps are not those it lists"
                        : !listed                        ? "it does not list a dump of each partition of this flash"
                                                         : "its dumps are not of this flash";
    // A record of this flash whose dumps cannot be kept still says what
    // each partition held: one that holds something else was written by the
    // stopped run, whole or cut short, and dumped anew it would be taken for
    // the installed one. Of another flash's record, only a partition that
    // holds the patch's image whole shows a run's work.
    if (thisFlash ? !FlashAsRecorded(*pRecord, pEntries, cEntries) : AnyPlannedWritten(*pRecord)) {
        RunRecordRefuse(DumpDir(), szWhy);
        return StoppedDumps::Refuse;
    }
    VLIBC_LOG_FN("%s is set aside (%s): the flash %s and is dumped anew", RunRecordPath(DumpDir()).c_str(), szWhy,
                 thisFlash ? "holds what the record says it held" : "holds none of the patch's images");
    return StoppedDumps::SaveAnew;
}

} // namespace updater::internal
