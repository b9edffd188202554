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

bool RunLogged(const char *func, const std::vector<std::string> &argv, const vlibc::ToolRun &how)
{
    VLIBC_LOG_FN_AS(func, "command=[%s]", vlibc::ToolCommandText(argv).c_str());
    return vlibc::RunTool(argv, how) == 0;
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

} // namespace updater::internal
